/*
 * Declares the finalizeFileUpload request, with fourteen fields that each have a getter and a
 * setter, plus the three hooks the .cpp uses to read the fields from a node and write them as
 * elements. Text setters take their argument by value and move it into place, so passing a
 * temporary costs no extra copy. Text getters return references that stay valid only while the
 * object lives.
 */
#pragma once

#include "platform/net/SoapObject.h"

#include <QString>

#include <memory>

// Message object: request of finalizeFileUpload. It defines the message's names, order and types;
// the client's calls write their parameters and read the raw replies directly.
class finalizeFileUpload : public SoapObject {
public:
    // Returns nullptr when given a null node; otherwise it returns a fresh object filled by
    // initWithNode.
    static std::shared_ptr<finalizeFileUpload> createWithNode(xmlNode* node);

    void initWithNode(xmlNode* node) override;
    QString serializeElements() const override;
    QString elementName() const override;

    const QString& uploadedToServer() const { return uploadedToServer_; }
    void setUploadedToServer(QString value) { uploadedToServer_ = std::move(value); }
    float size() const { return size_; }
    void setSize(float value) { size_ = value; }
    float sizeBeforeCompression() const { return sizeBeforeCompression_; }
    void setSizeBeforeCompression(float value) { sizeBeforeCompression_ = value; }
    qint64 fileID() const { return fileID_; }
    void setFileID(qint64 value) { fileID_ = value; }
    const QString& releaseCode() const { return releaseCode_; }
    void setReleaseCode(QString value) { releaseCode_ = std::move(value); }
    const QString& filename() const { return filename_; }
    void setFilename(QString value) { filename_ = std::move(value); }
    const QString& originalFileName() const { return originalFileName_; }
    void setOriginalFileName(QString value) { originalFileName_ = std::move(value); }
    qint32 pagesprinted() const { return pagesprinted_; }
    void setPagesprinted(qint32 value) { pagesprinted_ = value; }
    qint32 color() const { return color_; }
    void setColor(qint32 value) { color_ = value; }
    qint32 duplex() const { return duplex_; }
    void setDuplex(qint32 value) { duplex_ = value; }
    qint32 numcopies() const { return numcopies_; }
    void setNumcopies(qint32 value) { numcopies_ = value; }
    qint32 uploadSeconds() const { return uploadSeconds_; }
    void setUploadSeconds(qint32 value) { uploadSeconds_ = value; }
    const QString& reserved1() const { return reserved1_; }
    void setReserved1(QString value) { reserved1_ = std::move(value); }
    const QString& reserved2() const { return reserved2_; }
    void setReserved2(QString value) { reserved2_ = std::move(value); }

private:
    // Numeric fields start at zero and text fields start empty, and that is what serializeElements
    // writes for any field left unset.
    QString uploadedToServer_;
    float size_ = 0.0f;
    float sizeBeforeCompression_ = 0.0f;
    // fileID is 64-bit here, while reportError carries its fileId as a 32-bit integer.
    qint64 fileID_ = 0;
    QString releaseCode_;
    QString filename_;
    QString originalFileName_;
    // pagesprinted, color, duplex, numcopies and uploadSeconds are plain 32-bit integers; nothing
    // in the class limits their range, so a negative numcopies is kept and sent as is.
    qint32 pagesprinted_ = 0;
    qint32 color_ = 0;
    qint32 duplex_ = 0;
    qint32 numcopies_ = 0;
    qint32 uploadSeconds_ = 0;
    QString reserved1_;
    QString reserved2_;
};
