/*
 * Writes worksheet records as raw bytes straight into an output file. The cell methods build on
 * one another: WriteField picks the kind of cell, CellStr, CellDouble and CellWord write the seven
 * common bytes through writeCellHead and then their own value, and everything ends in writeBytes,
 * which throws on the first failed write. The class keeps no track of order, so the caller writes
 * the beginning record first, then code page and dimensions, the cells, the end record, and
 * finally calls Close. Texts pass through a table from code points to single bytes that is shared
 * by the whole process.
 */
#include "reports/xls_writer.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace {

enum : std::uint16_t {
    kRecDimensions = 0x0000,
    kRecInteger = 0x0002,
    kRecNumber = 0x0003,
    kRecLabel = 0x0004,
    kRecEof = 0x000A,
    kRecCodePage = 0x0042,
    kRecBof = 0x0809,
};

// Unicode code point → byte of code page 1256, built once from the system's converter so that the
// table is the one every other program of the server uses. Bytes below 0x80 are ASCII.
const std::unordered_map<char32_t, std::uint8_t>& cp1256Table() {
    static const auto table = [] {
        std::unordered_map<char32_t, std::uint8_t> t;
        iconv_t cd = iconv_open("UTF-32LE", "CP1256");
        if (cd == reinterpret_cast<iconv_t>(-1)) throw TXlsWriteError("The code page 1256 is not available");
        for (int b = 0x80; b <= 0xFF; ++b) {
            char in = static_cast<char>(b);
            std::array<unsigned char, 8> out{};
            char* inp = &in;
            auto* outp = reinterpret_cast<char*>(out.data());
            std::size_t inLeft = 1, outLeft = out.size();
            // Puts the converter back into its initial state, so that a byte that failed before
            // cannot affect this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // A byte value the code page leaves undefined gets no entry in the table.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) continue;
            // One UTF-32 code point is four bytes; a result of another length cannot serve as a
            // key.
            if (out.size() - outLeft != 4) continue;
            const char32_t cp = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
            t.emplace(cp, static_cast<std::uint8_t>(b));
        }
        iconv_close(cd);
        return t;
    }();
    return table;
}

// The next code point of UTF-8 text; a malformed sequence gives U+FFFD and skips one byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    int extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (c < 0x80) {
        ++i;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, least = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    // i + extra is the index of the sequence's last byte, so it must lie inside the text. A
    // three-byte lead at index 4 of a text of 6 bytes needs index 6 and is refused before anything
    // past the end is read.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    // Refuses a value written in more bytes than it needs, one past the Unicode range, and the
    // surrogates. The bytes C0 80, for example, decode to 0, which is below the least value 0x80
    // of a two-byte sequence.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

void putWord(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

}  // namespace

// The alignment is a number in the low three bits of b2 and the other attributes are single bits,
// so they combine by OR. Locked, top border and centre give b0 = 0x40 and b2 = 0x20 | 2 = 0x22; b1
// stays 0.
TXlsAttributeBytes XlsCellAttributes(TSetOfAtribut a) {
    using enum TAtributCell;
    TXlsAttributeBytes r;
    if (a.has(acHidden)) r.b0 |= 0x80;
    if (a.has(acLocked)) r.b0 |= 0x40;
    if (a.has(acShaded)) r.b2 |= 0x80;
    if (a.has(acBottomBorder)) r.b2 |= 0x40;
    if (a.has(acTopBorder)) r.b2 |= 0x20;
    if (a.has(acRightBorder)) r.b2 |= 0x10;
    if (a.has(acLeftBorder)) r.b2 |= 0x08;
    if (a.has(acLeft))
        r.b2 |= 1;
    else if (a.has(acCenter))
        r.b2 |= 2;
    else if (a.has(acRight))
        r.b2 |= 3;
    else if (a.has(acFill))
        r.b2 |= 4;
    return r;
}

std::string Utf8ToCp1256(std::string_view utf8) {
    const auto& table = cp1256Table();
    std::string out;
    // Each step consumes at least one input byte and adds exactly one, so the result is never
    // longer than the input.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        auto it = table.find(cp);
        out += it == table.end() ? '?' : static_cast<char>(it->second);
    }
    return out;
}

TXLSWriter::TXLSWriter(const std::filesystem::path& fileName) : path_(fileName) {
    fstream_.open(fileName, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!fstream_) throw TXlsWriteError("Cannot create the file " + fileName.filename().string());
}

void TXLSWriter::writeBytes(const void* data, std::size_t size) {
    fstream_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!fstream_) throw TXlsWriteError("Cannot write the file " + path_.filename().string());
}

// Splits the value by hand, low byte first, so the file's byte order does not depend on the
// machine.
void TXLSWriter::WriteWord(std::uint16_t value) {
    const unsigned char b[2] = {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
    writeBytes(b, 2);
}

// The length counts the body alone, without these four bytes, and must match what the caller
// writes next; otherwise a reader looks for the next record in the wrong place.
void TXLSWriter::writeRecordHead(std::uint16_t type, std::uint16_t length) {
    WriteWord(type);
    WriteWord(length);
}

// Row, column and attributes make up the first 7 bytes of the body. The length passed in must
// therefore be 7 plus the bytes the caller appends: 7 + 8 = 15 for a number, 7 + 2 = 9 for a word.
void TXLSWriter::writeCellHead(std::uint16_t type, std::uint16_t length, std::uint16_t row, std::uint16_t col,
                               TSetOfAtribut attributes) {
    const TXlsAttributeBytes a = XlsCellAttributes(attributes);
    std::string head;
    putWord(head, type);
    putWord(head, length);
    putWord(head, row);
    putWord(head, col);
    head += static_cast<char>(a.b0);
    head += static_cast<char>(a.b1);
    head += static_cast<char>(a.b2);
    writeBytes(head.data(), head.size());
}

void TXLSWriter::WriteBOF() {
    writeRecordHead(kRecBof, 6);
    WriteWord(0x0000);
    WriteWord(0x0010);  // a worksheet
    WriteWord(0x0000);
}

void TXLSWriter::WriteCodePage() {
    writeRecordHead(kRecCodePage, 2);
    WriteWord(kCodePage);
}

void TXLSWriter::WriteDimensions() {
    writeRecordHead(kRecDimensions, 8);
    WriteWord(0);
    WriteWord(maxRows);
    WriteWord(0);
    WriteWord(maxCols);
}

void TXLSWriter::WriteEOF() {
    writeRecordHead(kRecEof, 0);
}

void TXLSWriter::CellStr(std::uint16_t row, std::uint16_t col, std::string_view text, TSetOfAtribut attributes) {
    // One byte per character in the code page, so the cut never splits a character.
    std::string bytes = Utf8ToCp1256(text);
    if (bytes.size() > kMaxTextBytes) bytes.resize(kMaxTextBytes);
    const auto n = static_cast<std::uint16_t>(bytes.size());
    // 7 common bytes, 1 length byte and n text bytes: "Total" gives 8 + 5 = 13. The cut above
    // keeps n within the single length byte.
    writeCellHead(kRecLabel, static_cast<std::uint16_t>(8 + n), row, col, attributes);
    const auto len = static_cast<unsigned char>(n);
    writeBytes(&len, 1);
    writeBytes(bytes.data(), bytes.size());
}

void TXLSWriter::CellDouble(std::uint16_t row, std::uint16_t col, double value, TSetOfAtribut attributes) {
    // The double is copied as it lies in memory, which matches the little-endian file only under
    // this condition.
    static_assert(sizeof(double) == 8 && std::endian::native == std::endian::little);
    writeCellHead(kRecNumber, 15, row, col, attributes);
    unsigned char b[8];
    std::memcpy(b, &value, 8);
    writeBytes(b, 8);
}

void TXLSWriter::CellWord(std::uint16_t row, std::uint16_t col, std::uint16_t value, TSetOfAtribut attributes) {
    writeCellHead(kRecInteger, 9, row, col, attributes);
    WriteWord(value);
}

// The order of the tests matters: null is settled before any conversion, and a Boolean column
// gives text even when its value would also pass as a number.
void TXLSWriter::WriteField(std::uint16_t row, std::uint16_t col, const db::Variant& value, db::ColumnType type) {
    if (value.isNull()) return CellStr(row, col, "");
    if (type == db::ColumnType::Boolean) return CellStr(row, col, value.toBool() ? "True" : "False");
    if (value.isNumeric()) return CellDouble(row, col, value.toDouble());
    CellStr(row, col, value.toString());
}

void TXLSWriter::Close() {
    fstream_.close();
    // Buffered bytes may reach the disk only at closing, so a full disk can first show here. The
    // destructor closes as well but reports nothing.
    if (fstream_.fail()) throw TXlsWriteError("Cannot write the file " + path_.filename().string());
}
