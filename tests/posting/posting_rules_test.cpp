// What a message base accepts: every area type against every privacy code, the
// Net/Node rules, /R, and the control record written byte for byte.
#include "common/fake_clock.h"
#include "platform/dos_seams.h"
#include "posting/host_fixture.h"

namespace {

// One message base of the tests: the name given in the options, its directory in the host tree,
// and the area type that decides which privacy codes it takes.
struct Area {
    const char* base;
    const char* dir;
    int type;
};
const Area areas[] = {
    {base_public, "MSGS/PUBLIC", 0},     {base_network, "MSGS/NETWORK", 1}, {base_readonly, "MSGS/READONLY", 2},
    {base_private, "MSGS/PRIVATE", 3},   {base_general, "MSGS/GENERAL", 1},
};

// The privacy byte a code gives in an area type, or -1 when the area refuses it.
int expected_privacy(int type, const std::string& code) {
    // Only the first three characters count, in either case: "PUBLIC" acts as "PUB", while "PR" is
    // too short to match a code.
    std::string head = code.substr(0, 3);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Tested before the codes, because a type 2 area refuses every one of them.
    if (type == 2) return -1;
    if (head == "PUB") return type == 3 ? -1 : 0;
    if (head == "PRI") return type == 0 ? -1 : 1;
    if (head == "NOK") return type == 3 ? -1 : 2;
    // An unknown or empty code gives 1 and is not refused, even in a type 0 area, which does
    // refuse "PRI".
    return 1;
}

// Meant for pairs that expected_privacy answers with -1. Outside type 2, "PRI" is refused only by
// type 0, and "PUB" and "NOK" only by type 3, so the code alone picks the message.
std::string refusal(int type, const std::string& code, const std::string& base) {
    std::string head = code.substr(0, 3);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (type == 2) return "MEMOCAST: The supplied message base is READ Only => " + base + " \a\n";
    if (head == "PRI") return "MEMOCAST: The supplied message base is PUBLIC Only => " + base + " \a\n";
    return "MEMOCAST: The supplied message base is PRIVATE Only => " + base + " \a\n";
}

// One tree serves all 55 pairs, so accepted messages pile up in the bases and each check looks at
// the last record.
TEST(PostingRules, EveryAreaTypeAgainstEveryPrivacyCode) {
    const char* codes[] = {"PUB", "pub", "Pub", "PUBLIC", "PRI", "pri", "NOK", "nOk", "XYZ", "", "PR"};
    HostTree tree;
    for (const Area& area : areas) {
        for (const char* code : codes) {
            SCOPED_TRACE(std::string(area.base) + " / '" + code + "'");
            Group g;
            g.base = area.base;
            g.sec = code;
            tree.set_options({g});
            int privacy = expected_privacy(area.type, code);
            if (privacy < 0) {
                EXPECT_TRUE(tree.refuses_unchanged({"/I"}, refusal(area.type, code, area.base)));
                continue;
            }
            RunResult r = tree.run({"/I"});
            ASSERT_EQ(r.exit_code, 0) << r.out;
            auto recs = records_of(tree.file(std::string(area.dir) + "/MESSAGE.CTL"));
            ASSERT_FALSE(recs.empty());
            EXPECT_EQ(recs.back()[118], privacy);
        }
    }
}

TEST(PostingRules, NetNodeIdOfNetworkAreas) {
    struct Case {
        const char* base;
        const char* dir;
        std::string net;
        int net_number, node_number;  // -1: refused
    };
    // The accepted values fit a reading by position, characters 0 to 2 and 4 to 6, whatever stands
    // between: "12/3456" gives "12/" and "456", so 12 and 456. Text that is no number gives 0.
    // Only the type 1 areas demand seven characters; the public and private ones take any length
    // and store 0 for both.
    const Case cases[] = {
        {base_network, "MSGS/NETWORK", "123/456", 123, 456},
        {base_network, "MSGS/NETWORK", "123/007", 123, 7},
        {base_network, "MSGS/NETWORK", "12/3456", 12, 456},
        {base_network, "MSGS/NETWORK", " 12: -3", 12, -3},
        {base_network, "MSGS/NETWORK", "abc/def", 0, 0},
        {base_network, "MSGS/NETWORK", "1/2", -1, -1},
        {base_network, "MSGS/NETWORK", "1234/567", -1, -1},
        {base_general, "MSGS/GENERAL", "", -1, -1},
        {base_public, "MSGS/PUBLIC", "123/456", 0, 0},
        {base_private, "MSGS/PRIVATE", "1/2", 0, 0},
    };
    HostTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " '" + c.net + "'");
        Group g;
        g.base = c.base;
        g.net = c.net;
        // The network, general and private areas all take "PRI"; the public one would refuse it,
        // hence the change below. A privacy refusal would hide the result for the id.
        g.sec = "PRI";
        if (std::string(c.base) == base_public) g.sec = "PUB";
        tree.set_options({g});
        if (c.net_number < 0) {
            EXPECT_TRUE(tree.refuses_unchanged({"/I"}, "MEMOCAST: Net/Nodeid MUST be 7 characters \a\n"));
            continue;
        }
        RunResult r = tree.run({"/I"});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const std::string rec = records_of(tree.file(std::string(c.dir) + "/MESSAGE.CTL")).back();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rec.data());
        // Both numbers are stored as 16 bits and compared as signed ones: -3 is held as 65533.
        EXPECT_EQ(static_cast<int16_t>(get_u16(bytes + 105)), c.net_number);
        EXPECT_EQ(static_cast<int16_t>(get_u16(bytes + 116)), c.node_number);
    }
}

// Without /R the sender stands at offset 3 and the addressee at 34; here the two names must have
// changed places.
TEST(PostingRules, ReverseSwapsSenderAndAddressee) {
    HostTree tree;
    Group g;
    g.from = "SYSOP";
    g.to = "SAM SAMPLE";
    tree.set_options({g});
    ASSERT_EQ(tree.run({"/I", "/R"}).exit_code, 0);
    const std::string rec = records_of(tree.file("MSGS/GENERAL/MESSAGE.CTL")).back();
    EXPECT_EQ(field_text(rec, 3, 31), "SAM SAMPLE");
    EXPECT_EQ(field_text(rec, 34, 31), "SYSOP");
}

// The run made in this process on a fake wall clock read in UTC, so that neither the
// zone nor a minute or a day turning during the run changes the record.
TEST(PostingRules, ControlRecordByteForByte) {
    HostTree tree;
    // The last number in the base is 41, so the new record must be 42.
    tree.add_base("MSGS/NETWORK", ctl_record(41, "EARLIER"));
    Group g;
    g.base = base_network;
    g.from = "";
    // Fills the 31-byte field at 34 up to its last byte, which must stay zero.
    g.to = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD";  // 30 characters
    g.about = "Hi";
    g.sec = "nok";
    g.net = "123/456";
    tree.set_options({g});
    // The fake clock and the UTC conversion are set in this process, so the program must run here
    // too and not as a separate one.
    SeamGuard seams;
    seams.install_fake_clock().set_wall_time(951827696);  // Tuesday 2000-02-29 12:34:56 UTC
    dos_seam.localtime_r = gmtime_r;
    RunResult r = tree.run_here({"/I", "/N"});
    ASSERT_EQ(r.exit_code, 0) << r.out;

    // Starts as all zeros, so every byte not set below, such as the empty sender's field and the
    // rest of the subject's, must be zero in the record.
    std::string expected(128, '\0');
    expected[1] = 42;
    expected.replace(34, 30, g.to);
    expected.replace(65, 2, "Hi");
    // The month is padded with a space, not a zero, and the year has two digits.
    expected.replace(96, 8, " 2-29-00");
    expected[105] = 123;
    expected.replace(107, 5, "12:34");
    expected[113] = 3;  // Sunday is 1
    // Low byte first: 456 is 0x01C8, so 0xC8 goes to 116 and 0x01 to 117.
    expected[116] = static_cast<char>(456 & 0xFF);
    expected[117] = static_cast<char>(456 >> 8);
    // The value for "nok", given in lower case above.
    expected[118] = 2;
    std::string ctl = tree.file("MSGS/NETWORK/MESSAGE.CTL");
    ASSERT_EQ(ctl.size(), 256u);
    // Appending must leave the earlier record as it was, byte for byte.
    EXPECT_EQ(ctl.substr(0, 128), ctl_record(41, "EARLIER"));
    EXPECT_EQ(ctl.substr(128), expected);
}

}  // namespace
