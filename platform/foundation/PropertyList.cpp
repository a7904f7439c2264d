/*
 * Converts between QVariant trees and property list bytes through libplist, in XML or binary form.
 * Before any bytes reach the parser, checkLimits() refuses oversized input and walks the rest by
 * hand. For XML it scans for nesting depth and NUL characters; for binary, BinaryPlistCheck tests
 * the object table for ranges, cycles, object counts and expanded size. readFile() reads at most
 * kMaxBytes plus one byte and hands the bytes to fromData(). writeFile() serializes with toData()
 * and replaces the file through QSaveFile.
 */
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <plist/plist.h>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seconds between the Unix epoch and the plist epoch (2001-01-01 UTC).
constexpr qint64 kPlistEpochOffset = 978307200;

// Frees a whole libplist tree, so the root is released on every return path.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Closes the descriptor it holds, if any.
struct FileDescriptor {
    // Owns the descriptor; a negative value, from a failed open, is never closed.
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    const int fd;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The strings, keys and data buffers that libplist hands back here are released with free.
struct MallocDeleter {
    void operator()(char* p) const { std::free(p); }
};

// Recursive: each node type maps to one QVariant type, and any other type yields an invalid
// QVariant. Its depth is bounded only by the checks made before parsing.
QVariant toVariant(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // The loop ends when a null key comes back; each key is freed once it has been copied into
        // the map.
        while (it != nullptr) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &rawKey, &value);
            if (rawKey == nullptr) {
                break;
            }
            std::unique_ptr<char, MallocDeleter> key(rawKey);
            map.insert(QString::fromUtf8(key.get()), toVariant(value));
        }
        // The iterator itself is released with free as well.
        std::free(it);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            list.append(toVariant(plist_array_get_item(node, i)));
        }
        return list;
    }
    case PLIST_STRING: {
        char* raw = nullptr;
        plist_get_string_val(node, &raw);
        std::unique_ptr<char, MallocDeleter> text(raw);
        // A string node with no value reads as an empty string.
        return QString::fromUtf8(text ? text.get() : "");
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // libplist keeps every integer unsigned; negative numbers come back two's complement.
        return static_cast<qint64>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Seconds count from 2001. Adding the 64-bit offset widens the sum before the
        // multiplication. Example: sec 0 and usec 500000 give 978307200500 ms since the Unix
        // epoch.
        return QDateTime::fromMSecsSinceEpoch((sec + kPlistEpochOffset) * 1000 + usec / 1000,
                                              Qt::UTC);
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        std::unique_ptr<char, MallocDeleter> data(raw);
        return QByteArray(data.get(), static_cast<qsizetype>(length));
    }
    default:
        return {};
    }
}

// Builds a libplist tree from a QVariant, or returns null if any value inside has a type with no
// case here. A failing child frees the container built so far, so the caller never gets a partial
// tree.
plist_t fromVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            plist_t item = fromVariant(it.value());
            if (item == nullptr) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
        }
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        // A QStringList goes through toList(), and each element is then handled as a QString.
        for (const QVariant& element : value.toList()) {
            plist_t item = fromVariant(element);
            if (item == nullptr) {
                plist_free(array);
                return nullptr;
            }
            plist_array_append_item(array, item);
        }
        return array;
    }
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Every integer type goes through toLongLong and is stored unsigned, so -1 is written as
        // 0xFFFFFFFFFFFFFFFF.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch();
        // Example: 978307200500 ms gives sec 0 and usec 500000, the inverse of toVariant.
        const qint64 sec = ms / 1000 - kPlistEpochOffset;
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>((ms % 1000) * 1000));
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), static_cast<uint64_t>(data.size()));
    }
    default:
        // Any other type, an invalid QVariant among them, has no plist form here.
        return nullptr;
    }
}

// Nesting of the elements of an XML plist, read without a parser. Comments, CDATA,
// declarations and processing instructions are skipped; quoted attribute values may hold '>'.
QString checkXmlDepth(const QByteArray& data) {
    // XML holds no NUL character, written or referred to; the parser would keep one inside a
    // string and fail an assertion when the string is read.
    static const QRegularExpression nulReference(QStringLiteral("&#(x0*|0+);"),
                                                 QRegularExpression::CaseInsensitiveOption);
    // fromLatin1 maps each byte to one character, so the pattern sees the raw bytes. The empty
    // string returned at the end means the data passed.
    if (data.contains('\0') || nulReference.match(QString::fromLatin1(data)).hasMatch()) {
        return QStringLiteral("a NUL character in XML");
    }
    const qsizetype size = data.size();
    // depth counts opening tags minus closing tags; self-closing elements never count.
    int depth = 0;
    qsizetype i = 0;
    const auto skipTo = [&](const char* end) {
        const qsizetype at = data.indexOf(end, i);
        // Without the end marker, the scan stops at the end of the data with no error and leaves
        // the rest to the parser.
        i = at < 0 ? size : at + static_cast<qsizetype>(std::strlen(end));
    };
    while (i < size) {
        const qsizetype open = data.indexOf('<', i);
        if (open < 0) {
            break;
        }
        i = open + 1;
        // Comments and CDATA are tested before the general "<!" case: both also start with "!" and
        // may hold ">" inside.
        if (data.mid(open, 4) == "<!--") {
            skipTo("-->");
        } else if (data.mid(open, 9) == "<![CDATA[") {
            skipTo("]]>");
        } else if (i < size && data[i] == '?') {
            skipTo("?>");
        } else if (i < size && data[i] == '!') {
            skipTo(">");
        } else if (i < size && data[i] == '/') {
            // A closing tag lowers depth; its name is not matched against any opening tag.
            --depth;
            skipTo(">");
        } else {
            // An opening tag is scanned to the first ">" outside quotes, so in <a b=">"> the
            // quoted ">" does not end it.
            char quote = 0;
            while (i < size && (quote != 0 || data[i] != '>')) {
                if (quote != 0 && data[i] == quote) {
                    quote = 0;
                } else if (quote == 0 && (data[i] == '"' || data[i] == '\'')) {
                    quote = data[i];
                }
                ++i;
            }
            // In a self-closing tag such as <true/>, the character before ">" is "/", so depth
            // does not change.
            const bool empty = i > open + 1 && data[i - 1] == '/';
            ++i;
            // The limit is checked as each tag opens, so a plist nested exactly kMaxDepth levels
            // passes, and the next opening tag inside it fails.
            if (!empty && ++depth > PropertyList::kMaxDepth) {
                return QStringLiteral("nested deeper than %1 levels").arg(PropertyList::kMaxDepth);
            }
        }
    }
    return {};
}

// The object table of a binary plist, walked without a parser: every offset and reference
// in range, no object that contains itself, the nesting and the objects once every
// reference is followed within the limits.
class BinaryPlistCheck {
public:
    // Keeps a pointer into data without copying it, so the array must outlive the check.
    explicit BinaryPlistCheck(const QByteArray& data)
        : bytes_(reinterpret_cast<const unsigned char*>(data.constData())),
          size_(static_cast<quint64>(data.size())) {}

    // Reads the 32-byte trailer at the end of the data. Byte 6 is the width of each offset and
    // byte 7 the width of each object reference. Three 8-byte big-endian values follow: the object
    // count, the top object and the start of the offset table.
    QString run() {
        constexpr quint64 kHeader = 8;
        constexpr quint64 kTrailer = 32;
        if (size_ < kHeader + kTrailer) {
            return QStringLiteral("binary plist too short");
        }
        const unsigned char* trailer = bytes_ + size_ - kTrailer;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        const quint64 table = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
            return QStringLiteral("binary plist with bad integer sizes");
        }
        const quint64 objectEnd = size_ - kTrailer;
        // The count is compared by division, so count * offsetSize_ cannot overflow. Example: a
        // table at 100 with 30 bytes left before the trailer and 2-byte offsets holds at most 15
        // objects.
        if (count_ == 0 || top >= count_ || table < kHeader || table > objectEnd ||
            count_ > (objectEnd - table) / offsetSize_) {
            return QStringLiteral("binary plist with a bad object table");
        }
        offsets_.resize(count_);
        for (quint64 n = 0; n < count_; ++n) {
            offsets_[n] = bigEndian(bytes_ + table + n * offsetSize_, offsetSize_);
            // Each object starts after the header and before the table, so reading its marker byte
            // later stays in range.
            if (offsets_[n] < kHeader || offsets_[n] >= table) {
                return QStringLiteral("binary plist with an object outside its data");
            }
        }
        tableStart_ = table;
        weight_.assign(count_, 0);
        expanded_.assign(count_, 0);
        state_.assign(count_, State::Unseen);
        // The walk starts at the top object at depth 1; a negative total means error_ holds the
        // reason.
        const qint64 total = visit(top, 1);
        return total < 0 ? error_ : QString();
    }

private:
    // Open marks the objects on the current path, so meeting one again is a cycle. Done objects
    // return their cached weight without another walk.
    enum class State : unsigned char { Unseen, Open, Done };

    // Reads width bytes, most significant first; every caller keeps width at 8 or below.
    quint64 bigEndian(const unsigned char* at, unsigned width) const {
        quint64 value = 0;
        for (unsigned n = 0; n < width; ++n) {
            value = (value << 8) | at[n];
        }
        return value;
    }

    // Records the reason and returns -1, which each caller passes straight up.
    qint64 fail(const QString& why) {
        error_ = why;
        return -1;
    }

    // The count that follows a marker with 0xF as its low half: an integer object of its own.
    bool length(quint64& at, unsigned low, quint64& result) {
        // A low half below 0xF is the count itself.
        if (low != 0x0F) {
            result = low;
            return true;
        }
        if (at >= tableStart_) {
            return false;
        }
        const unsigned char marker = bytes_[at++];
        // The integer object's own low half gives its width as a power of two. Markers 0x10 to
        // 0x13 mean 1, 2, 4 or 8 bytes, and anything wider is refused. Example: 0x11 0x01 0x00
        // gives a count of 256.
        const unsigned width = 1u << (marker & 0x0F);
        if ((marker & 0xF0) != 0x10 || width > 8 || at + width > tableStart_) {
            return false;
        }
        result = bigEndian(bytes_ + at, width);
        at += width;
        return true;
    }

    // A string in range and without a NUL character: the parser keeps NULs, and its string and
    // key reading then fails an assertion.
    bool isPlainString(quint64 object) {
        quint64 at = offsets_[object];
        const unsigned char marker = bytes_[at++];
        const unsigned type = marker >> 4;
        quint64 count = 0;
        // Only types 0x5 and 0x6 qualify; 0x6 strings use two-byte units.
        if ((type != 0x5 && type != 0x6) || !length(at, marker & 0x0F, count)) {
            return false;
        }
        const quint64 width = type == 0x6 ? 2 : 1;
        // Division again keeps count * width from overflowing, and the string must end before the
        // table.
        if (count > (tableStart_ - at) / width) {
            return false;
        }
        for (quint64 n = 0; n < count; ++n) {
            // A two-byte unit counts as NUL only when both of its bytes are zero.
            if (bytes_[at + n * width] == 0 && (width == 1 || bytes_[at + n * width + 1] == 0)) {
                return false;
            }
        }
        return true;
    }

    // Bytes the parser makes for the object itself: its text or data, or a small fixed size.
    qint64 ownBytes(quint64 object) {
        quint64 at = offsets_[object];
        const unsigned char marker = bytes_[at++];
        const unsigned type = marker >> 4;
        // A flat 64 bytes per node stands for the parser's own bookkeeping.
        constexpr qint64 kNodeBytes = 64;
        quint64 count = 0;
        // Types 0x4 to 0x7 add their payload: one byte per unit, or two for 0x6. Example: a 0x5
        // string of 10 units weighs 74. The bound count <= tableStart_ keeps the cast to qint64
        // exact.
        if ((type == 0x4 || type == 0x5 || type == 0x6 || type == 0x7) &&
            length(at, marker & 0x0F, count) && count <= tableStart_) {
            return kNodeBytes + static_cast<qint64>(count) * (type == 0x6 ? 2 : 1);
        }
        return kNodeBytes;
    }

    // Objects under `object` once references are followed, or -1 after a fault; the bytes they
    // take once expanded add up in expanded_.
    qint64 visit(quint64 object, int depth) {
        if (depth > PropertyList::kMaxDepth) {
            return fail(
                QStringLiteral("nested deeper than %1 levels").arg(PropertyList::kMaxDepth));
        }
        if (state_[object] == State::Done) {
            return weight_[object];
        }
        if (state_[object] == State::Open) {
            return fail(QStringLiteral("binary plist with an object that contains itself"));
        }
        state_[object] = State::Open;
        quint64 at = offsets_[object];
        const unsigned char marker = bytes_[at++];
        const unsigned type = marker >> 4;
        quint64 count = 0;
        quint64 refs = 0;
        // Types 0xA and 0xC hold count references. 0xD holds count key references followed by
        // count value references, so it reads twice as many.
        if (type == 0xA || type == 0xC || type == 0xD) {
            if (!length(at, marker & 0x0F, count)) {
                return fail(QStringLiteral("binary plist with a bad count"));
            }
            refs = type == 0xD ? 2 : 1;
            // Every reference must fit between here and the table; dividing avoids overflow in
            // count * refSize_ * refs.
            if (count > (tableStart_ - at) / refSize_ / refs) {
                return fail(QStringLiteral("binary plist with a container past its data"));
            }
        }
        if ((type == 0x5 || type == 0x6) && !isPlainString(object)) {
            return fail(QStringLiteral("binary plist with a string that is not plain text"));
        }
        // The total counts this object plus each child once per reference, so a shared child is
        // counted every time it is referred to. Example: an array that refers to one 10-unit
        // string three times totals 4 objects and 64 + 3 × 74 = 286 expanded bytes.
        qint64 total = 1;
        qint64 expanded = ownBytes(object);
        for (quint64 n = 0; n < count * refs; ++n) {
            const quint64 child = bigEndian(bytes_ + at + n * refSize_, refSize_);
            if (child >= count_) {
                return fail(QStringLiteral("binary plist with a reference past its objects"));
            }
            // In a dictionary the first count references are keys, and each must be a plain
            // string.
            if (type == 0xD && n < count && !isPlainString(child)) {
                return fail(QStringLiteral("binary plist with a key that is not a plain string"));
            }
            // Recursion depth stays bounded by the kMaxDepth check at entry.
            const qint64 below = visit(child, depth + 1);
            if (below < 0) {
                return -1;
            }
            total += below;
            expanded += expanded_[child];
            if (total > PropertyList::kMaxObjects) {
                return fail(QStringLiteral("binary plist with more than %1 objects")
                                .arg(PropertyList::kMaxObjects));
            }
            // A long text referred to many times is copied once per reference.
            if (expanded > PropertyList::kMaxExpandedBytes) {
                return fail(QStringLiteral("binary plist larger than %1 bytes once its "
                                           "references are followed")
                                .arg(PropertyList::kMaxExpandedBytes));
            }
        }
        // Reached only without a fault; after a fault the object stays Open, but the walk ends
        // there.
        state_[object] = State::Done;
        weight_[object] = total;
        expanded_[object] = expanded;
        return total;
    }

    const unsigned char* bytes_;
    quint64 size_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    quint64 count_ = 0;
    quint64 tableStart_ = 0;
    // offsets_ holds where each object starts. weight_ and expanded_ are valid only for objects in
    // the Done state.
    std::vector<quint64> offsets_;
    std::vector<qint64> weight_;
    std::vector<qint64> expanded_;
    std::vector<State> state_;
    QString error_;
};

} // namespace

// Returns an empty string when the data may be parsed, otherwise the reason. Size is checked
// first, so neither walk sees more than kMaxBytes. The "bplist" prefix picks the binary walk;
// anything else is treated as XML.
QString PropertyList::checkLimits(const QByteArray& data) {
    if (data.size() > kMaxBytes) {
        return QStringLiteral("larger than %1 bytes").arg(kMaxBytes);
    }
    if (data.startsWith("bplist")) {
        return BinaryPlistCheck(data).run();
    }
    return checkXmlDepth(data);
}

// error is optional; on each failure it receives the reason and an invalid QVariant comes back.
QVariant PropertyList::fromData(const QByteArray& data, QString* error) {
    if (data.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("empty");
        }
        return {};
    }
    if (const QString refusal = checkLimits(data); !refusal.isEmpty()) {
        if (error != nullptr) {
            *error = refusal;
        }
        return {};
    }
    plist_t root = nullptr;
    // plist_from_memory tells XML from binary by itself; a null root means it could not parse the
    // data.
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    if (root == nullptr) {
        if (error != nullptr) {
            *error = QStringLiteral("not a property list");
        }
        return {};
    }
    // owner frees the tree once toVariant has copied it into QVariants.
    PlistPtr owner(root);
    return toVariant(root);
}

// Returns an empty array when the value holds an unsupported type or the serializer yields
// nothing; writeFile treats empty as failure.
QByteArray PropertyList::toData(const QVariant& value, Format format) {
    PlistPtr root(fromVariant(value));
    if (!root) {
        return {};
    }
    char* raw = nullptr;
    uint32_t length = 0;
    if (format == Format::Xml) {
        plist_to_xml(static_cast<plist_t>(root.get()), &raw, &length);
    } else {
        plist_to_bin(static_cast<plist_t>(root.get()), &raw, &length);
    }
    std::unique_ptr<char, MallocDeleter> bytes(raw);
    return bytes ? QByteArray(bytes.get(), static_cast<qsizetype>(length)) : QByteArray();
}

QVariant PropertyList::readFile(const QString& path, QString* error) {
    // Opened first and asked nothing before: the file is replaced whole by writers on other
    // threads, and Qt's existence check answered "no file" now and then during a replace,
    // which read as "no settings". Only the open's own "no such file" means missing; a rename
    // over the file never gives that.
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer, and fstat below then refuses it
    // as not a regular file. O_CLOEXEC keeps the descriptor out of child programs.
    const FileDescriptor file{::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) {
        const int cause = errno;
        // A missing file returns an invalid QVariant and leaves error untouched, which tells it
        // apart from a failure.
        if (cause != ENOENT && error != nullptr) {
            *error = QString::fromLocal8Bit(std::strerror(cause));
        }
        return {};
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error != nullptr) {
            *error = QStringLiteral("not a regular file");
        }
        return {};
    }
    // One byte past the limit is enough to know the file is too large. The size is a first
    // guess only: a file written in place may grow while it is read.
    QByteArray data(std::min<qsizetype>(info.st_size, kMaxBytes) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            // A full buffer above kMaxBytes stops reading; fromData then gets kMaxBytes + 1 bytes,
            // and checkLimits refuses them.
            if (data.size() > kMaxBytes) {
                break;
            }
            data.resize(std::min<qsizetype>(data.size() * 2, kMaxBytes + 1));
        }
        const ssize_t got =
            ::read(file.fd, data.data() + filled, static_cast<size_t>(data.size() - filled));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            if (error != nullptr) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
            }
            return {};
        }
        // Zero bytes read means end of file.
        if (got == 0) {
            break;
        }
        filled += got;
    }
    // Drops the unused tail so fromData sees only the bytes read; an empty file reaches fromData
    // empty and is reported as "empty".
    data.truncate(filled);
    return fromData(data, error);
}

// Fails when the value cannot be converted, the file cannot be opened or commit() fails. QSaveFile
// writes a temporary file and renames it over path on commit, so readers see either the old file
// or the new one whole.
bool PropertyList::writeFile(const QString& path, const QVariant& value, Format format) {
    const QByteArray data = toData(value, format);
    if (data.isEmpty()) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(data);
    return file.commit();
}
