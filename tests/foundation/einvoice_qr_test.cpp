/*
 * Checks the payload of the invoice's QR code and the Base64 and hex conversions next to it. A
 * payload is Base64 over five items, each one tag byte, one length byte and the value. The tests
 * fill a request, build the payload and either compare the decoded bytes directly or split them
 * with items(). The fixture fixes the clock at a moment that no invoice here uses, so a stamp
 * taken from the clock would be noticed.
 */
#include "foundation/einvoice_qr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/dates.h"

namespace {

struct Item {
    int tag;
    int length;
    std::string value;
};

// Reads the tag-length-value items back out of a payload.
std::vector<Item> items(const std::string& payload) {
    const std::string bytes = Base64Decode(payload);
    std::vector<Item> out;
    std::size_t i = 0;
    // Two bytes are needed for a tag and a length. A value cut short is reported inside the loop;
    // a stray last byte or a length past the end also leaves i different from the size.
    while (i + 2 <= bytes.size()) {
        // The casts keep lengths above 127 positive where char is signed; 254 occurs below.
        Item item{static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]), {}};
        item.value = bytes.substr(i + 2, static_cast<std::size_t>(item.length));
        EXPECT_EQ(item.value.size(), static_cast<std::size_t>(item.length))
            << "item " << item.tag << " runs past the end";
        out.push_back(item);
        i += 2 + static_cast<std::size_t>(item.length);
    }
    EXPECT_EQ(i, bytes.size());
    return out;
}

class QrPayload : public ::testing::Test {
protected:
    void SetUp() override { fixTime(9, 7); }
    void TearDown() override { SetClock({}); }
    static void fixTime(int hour, int minute) {
        SetClock([=] { return IntToDate(20240101) + EncodeTimeValue(hour, minute, 42); });
    }
};

// The time stamp is the invoice's moment, whatever the clock says when the code is built.
TEST_F(QrPayload, FiveItemsWithTheInvoicesMoment) {
    TQrReq req;
    req.firmName = "ABC";
    req.VatNo = "310122393500003";
    req.BillDate = 20230705;
    req.BillTime = 1530;
    req.BillAmoun = db::Currency::fromInt(1000);
    req.Taxamount = *db::Currency::parse("150.25");
    // The bill number is set to show that it does not reach the payload: the expected bytes hold
    // five items and none of them is 77.
    req.BillID = db::Currency::fromInt(77);

    // The length bytes are 3, 15, 19, 7 and 6. Header and value are separate literals because a
    // hex escape takes in every hex digit that follows, and "ABC" or the VAT number would be
    // swallowed.
    const std::string expected = std::string("\x01\x03") + "ABC" + "\x02\x0f" + "310122393500003" + "\x03\x13" +
                                 "2023-07-05 15:30:00" + "\x04\x07" + "1000.00" + "\x05\x06" + "150.25";
    EXPECT_EQ(Base64Decode(BuildQrPayload(req)), expected);
}

TEST_F(QrPayload, LengthsCountUtf8BytesAndEmptyValuesKeepTheirItem) {
    TQrReq req;
    // Each letter takes two bytes in UTF-8, so the length is 20. The VAT number and the time stay
    // unset: the first still gets an item of length 0, and the second reads 00:00:00.
    req.firmName = "مؤسسةالنور";  // ten Arabic letters
    req.BillDate = 20231231;
    req.BillAmoun = *db::Currency::parse("1000.5");
    req.Taxamount = *db::Currency::parse("-15");

    const auto got = items(BuildQrPayload(req));
    // Stops the test here when the count is wrong, since the loop below indexes five items.
    ASSERT_EQ(got.size(), 5u);
    const Item want[] = {
        {1, 20, req.firmName}, {2, 0, ""}, {3, 19, "2023-12-31 00:00:00"}, {4, 7, "1000.50"}, {5, 6, "-15.00"},
    };
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(got[k].tag, want[k].tag);
        EXPECT_EQ(got[k].length, want[k].length) << "tag " << want[k].tag;
        EXPECT_EQ(got[k].value, want[k].value) << "tag " << want[k].tag;
    }
}

// The total and the VAT read as the invoice prints them: to the halala, halves away from zero, with
// both decimals.
TEST_F(QrPayload, AmountsCarryTheirTwoDecimals) {
    // 299.9996 carries over into 300.00, and the half in 0.005 goes up to 0.01.
    const std::pair<const char*, const char*> cases[] = {
        {"300", "300.00"}, {"299.9996", "300.00"}, {"254.933", "254.93"}, {"38.3", "38.30"}, {"0.005", "0.01"},
    };
    for (const auto& [amount, text] : cases) {
        TQrReq req;
        req.BillAmoun = *db::Currency::parse(amount);
        req.Taxamount = *db::Currency::parse(amount);
        const auto got = items(BuildQrPayload(req));
        ASSERT_EQ(got.size(), 5u);
        EXPECT_EQ(got[3].value, text) << amount;
        EXPECT_EQ(got[4].value, text) << amount;
    }
}

TEST_F(QrPayload, AnOverlongNameIsCutAtAWholeCharacter) {
    TQrReq req;
    for (int k = 0; k < 200; ++k) req.firmName += "ن";  // 400 bytes
    const auto got = items(BuildQrPayload(req));
    ASSERT_EQ(got.size(), 5u);
    // One length byte can hold at most 255, but a cut there would split a two-byte letter. The
    // name therefore ends at 254 bytes, which is 127 letters.
    EXPECT_EQ(got[0].length, 254);
    EXPECT_EQ(got[0].value, req.firmName.substr(0, 254));
}

TEST(Base64, Rfc4648VectorsBothWays) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [clear, encoded] : vectors) {
        EXPECT_EQ(Base64Encode(clear), encoded);
        EXPECT_EQ(Base64Decode(encoded), clear);
    }
    // Covers each byte value once, including zero and those above 127.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
    EXPECT_EQ(Base64Decode(Base64Encode("فندق الراحة")), "فندق الراحة");
}

TEST(Base64, MalformedTextIsRefused) {
    // In turn: a length that is not a multiple of four, padding that is too short, a character
    // outside the alphabet, text after the padding, a single character that cannot fill a byte,
    // and a blank.
    for (const char* bad : {"Zm9vY", "Zg=", "Zm9*", "Zg==Zm8=", "Z===", "Zm 9"}) {
        try {
            Base64Decode(bad);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const Base64Error& e) {
            EXPECT_STREQ(e.what(), "Base64: Incorrect string format");
        }
    }
}

TEST(HexText, BytesToHexAndBackStoppingAtTheFirstBadPair) {
    EXPECT_EQ(BytesToHexText(std::string("\x01\xab\xff\x00", 4)), "01ABFF00");
    EXPECT_EQ(HexTextToBytes("01abFF00"), std::string("\x01\xab\xff\x00", 4));
    // 0A is read, 1G is not a pair, and the valid 22 after it is left out. A lone last digit, as
    // in the next case, is dropped the same way.
    EXPECT_EQ(HexTextToBytes("0A1G22"), "\x0a");
    EXPECT_EQ(HexTextToBytes("0A1"), "\x0a");
    EXPECT_EQ(HexTextToBytes(""), "");
}

}  // namespace
