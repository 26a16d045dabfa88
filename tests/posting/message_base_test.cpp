// The number-to-file rule and the date and time texts of the control record.
#include <gtest/gtest.h>

#include "host/message_record.h"

namespace {

// The file number is (number - 1) / 10 + 1 and the marker is the digit (number - 1) % 10. Number
// 11 gives 10 / 10 + 1 = 2 and '0'; 65535 gives 6553 + 1 = 6554 and '4'. The rows around 32768
// would expose signed 16-bit arithmetic.
TEST(MessageBase, NumberToFileAndMarker) {
    struct Case {
        uint16_t number, file;
        char marker;
    };
    const Case cases[] = {{1, 1, '0'},        {9, 1, '8'},        {10, 1, '9'},       {11, 2, '0'},
                          {20, 2, '9'},       {32767, 3277, '6'}, {32768, 3277, '7'}, {32770, 3277, '9'},
                          {32771, 3278, '0'}, {65535, 6554, '4'}};
    for (const Case& c : cases) {
        MessageTextPlace place = text_place_of(c.number);
        EXPECT_EQ(place.file_number, c.file) << c.number;
        EXPECT_EQ(place.marker_digit, c.marker) << c.number;
    }
    EXPECT_EQ(message_text_file_name("C:\\MSGS\\GENERAL", 3277), "C:\\MSGS\\GENERAL\\ZUMSGS\\03277.MES");
    EXPECT_EQ(message_text_file_name("B", 1), "B\\ZUMSGS\\00001.MES");
    EXPECT_EQ(message_text_file_name("B", 6554), "B\\ZUMSGS\\06554.MES");
    // No message number leads to this file, as 6554 is the highest; it shows that five full digits
    // fit.
    EXPECT_EQ(message_text_file_name("B", 65535), "B\\ZUMSGS\\65535.MES");
}

TEST(MessageBase, DatesHaveTwoDigitYearsAndTimesTwoDigitFields) {
    struct Case {
        DosDateTime when;
        const char* date;
        const char* time;
    };
    // The month is padded with a blank, the day with a zero. The years fit (year - 1900) % 100:
    // 2105 gives 205 % 100 = 5, and 1899 gives -1.
    const Case cases[] = {
        {{2026, 12, 22, 2, 23, 59, 7, 0}, "12-22-26", "23:59.07"},
        {{2000, 1, 5, 3, 0, 0, 0, 0}, " 1-05-00", "00:00.00"},
        {{1994, 4, 24, 0, 9, 5, 37, 0}, " 4-24-94", "09:05.37"},
        {{2105, 6, 30, 0, 12, 30, 0, 0}, " 6-30-05", "12:30.00"},
        {{1899, 10, 5, 0, 7, 0, 0, 0}, "10-05--1", "07:00.00"},  // as printf gives a negative field
    };
    for (const Case& c : cases) {
        EXPECT_EQ(date_text(c.when), c.date);
        EXPECT_EQ(time_text(c.when), c.time);
    }
}

}  // namespace
