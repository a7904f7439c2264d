#pragma once

#include <QString>

// Reads a generateID reply into AuthReply. The reply is read as an XML document; when the
// service sends its fields as escaped text inside an element, that text is read as a second
// document. Members of AuthReply that the reply does not name keep their earlier values.
class QuorWS1Auth {
public:
    // Reads the reply; false when it (or a payload inside it) is not readable XML, in which
    // case AuthReply is left as it was.
    bool parsevalues(const QString& reply);

    // Whether the last reply read had a "valid" element, i.e. said anything about the user.
    bool hadValidElement() const { return hadValid_; }

    // The text of the element read last.
    QString currentElementValue;

private:
    bool hadValid_ = false;
};
