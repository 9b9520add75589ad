#pragma once

// A worksheet in the Excel 2.1 record format (BIFF2), written record by record straight into its
// file: nothing of the sheet is held in memory, so an export of any size takes one pass.
//
// Every record is a 16-bit type, a 16-bit body length and the body, little-endian. Texts arrive
// as UTF-8 and are stored in the Arabic Windows code page (1256), which the CODEPAGE record
// names, so that a spreadsheet shows Arabic names as they were typed.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/db/recordset.h"
#include "platform/db/variant.h"

enum class TAtributCell {
    acHidden,
    acLocked,
    acShaded,
    acBottomBorder,
    acTopBorder,
    acRightBorder,
    acLeftBorder,
    acLeft,
    acCenter,
    acRight,
    acFill,
};

// A set of cell attributes.
class TSetOfAtribut {
public:
    constexpr TSetOfAtribut() = default;
    constexpr TSetOfAtribut(std::initializer_list<TAtributCell> members) {
        for (TAtributCell a : members) bits_ |= bit(a);
    }
    constexpr bool has(TAtributCell a) const { return (bits_ & bit(a)) != 0; }

private:
    static constexpr unsigned bit(TAtributCell a) { return 1u << static_cast<unsigned>(a); }
    unsigned bits_ = 0;
};

struct TXlsAttributeBytes {
    std::uint8_t b0 = 0, b1 = 0, b2 = 0;
};

// The three attribute bytes of a cell: hidden and locked in the first, shading, borders and the
// alignment (left wins over centre, centre over right, right over fill) in the third.
TXlsAttributeBytes XlsCellAttributes(TSetOfAtribut attributes);

// UTF-8 text in the code page 1256, one byte per character; a character the code page lacks (and
// a byte that is no UTF-8) becomes "?".
std::string Utf8ToCp1256(std::string_view utf8);

// A failed open or write of the worksheet's file.
class TXlsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TXLSWriter {
public:
    static constexpr std::uint16_t kCodePage = 1256;
    static constexpr std::size_t kMaxTextBytes = 255;

    // Opens the file for writing, emptying it when it exists; throws TXlsWriteError when it cannot.
    explicit TXLSWriter(const std::filesystem::path& fileName);
    // Closes the file; whatever was written stays.
    ~TXLSWriter() = default;
    TXLSWriter(const TXLSWriter&) = delete;
    TXLSWriter& operator=(const TXLSWriter&) = delete;

    // The limits the DIMENSIONS record announces.
    std::uint16_t maxCols = 100;
    std::uint16_t maxRows = 65535;

    void WriteBOF();
    void WriteCodePage();
    void WriteDimensions();
    void WriteEOF();
    void WriteWord(std::uint16_t value);

    // One LABEL: the text in code page 1256, cut to its first 255 bytes.
    void CellStr(std::uint16_t row, std::uint16_t col, std::string_view text, TSetOfAtribut attributes = {});
    void CellDouble(std::uint16_t row, std::uint16_t col, double value, TSetOfAtribut attributes = {});
    void CellWord(std::uint16_t row, std::uint16_t col, std::uint16_t value, TSetOfAtribut attributes = {});

    // One value of a data set as a cell: numbers of every kind (money too) as NUMBER, a Boolean
    // column as the text "True" or "False", texts and dates as LABEL, null as an empty LABEL.
    void WriteField(std::uint16_t row, std::uint16_t col, const db::Variant& value,
                    db::ColumnType type = db::ColumnType::Unknown);

    // Flushes and closes; throws TXlsWriteError when anything written did not reach the file.
    void Close();

private:
    void writeRecordHead(std::uint16_t type, std::uint16_t length);
    void writeCellHead(std::uint16_t type, std::uint16_t length, std::uint16_t row, std::uint16_t col,
                       TSetOfAtribut attributes);
    void writeBytes(const void* data, std::size_t size);

    std::filesystem::path path_;
    std::ofstream fstream_;
};
