/*
 * Checks how event XML becomes a stored record, from the two text searches up to whole batches.
 * The searches work on plain text, without an XML parser, so their cases pin down odd and broken
 * markup. Conversion masks the document first, then takes the fields, builds the message from the
 * data items and cuts long texts. A document lacking a channel, record id or event id gives no
 * record, while other missing or unreadable values fall back to defaults.
 */
#include "collect/heartbeat/events_conv.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/spine/stored_text.hpp"

namespace kestrune {
namespace {

// Builds a full event around the parts a test varies. The event id is passed as a whole element so
// that a test can give it attributes; system_extra lands last inside System, and data is all that
// EventData holds.
std::string event(std::string_view system_extra, std::string_view data, std::string_view event_id = "<EventID>7036</EventID>") {
    return std::string("<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
                       "<Provider Name='Service Control Manager' Guid='{555908d1-a6d7-4695-8e1e-26931d2012f4}' "
                       "EventSourceName='Service Control Manager'/>") +
           std::string(event_id) +
           "<Version>0</Version><Level>4</Level><Task>0</Task><Opcode>0</Opcode><Keywords>0x8080000000000000</Keywords>"
           "<TimeCreated SystemTime='2026-12-01T08:15:30.1234567Z'/><EventRecordID>4711</EventRecordID>"
           "<Correlation/><Execution ProcessID='812' ThreadID='6120'/><Channel>System</Channel>"
           "<Computer>WS-17</Computer><Security/>" +
           std::string(system_extra) + "</System><EventData>" + std::string(data) + "</EventData></Event>";
}

TEST(ExtractXmlTagText, Cases) {
    struct Case {
        std::string text, name;
        std::optional<std::string> expected;
    };
    // An empty element counts as absent, and a self-closing one is passed over in favour of a
    // later one with text. The name must match whole, so Levels does not answer for Level, and a
    // closing tag counts only after its opening one. Entities stay as written: &amp; is not
    // decoded.
    const std::vector<Case> cases = {
        {"<a><Level>4</Level></a>", "Level", "4"},
        {"<EventID Qualifiers='16384'>7036</EventID>", "EventID", "7036"},
        {"<EventID\n  Qualifiers='16384'>7036</EventID>", "EventID", "7036"},
        {"<Level></Level>", "Level", std::nullopt},
        {"<Level/>", "Level", std::nullopt},
        {"<Level x='1'/><Level>2</Level>", "Level", "2"},
        {"<Levels>9</Levels><Level>3</Level>", "Level", "3"},
        {"<Level>4", "Level", std::nullopt},
        {"</Level><Level>4", "Level", std::nullopt},
        {"<Level", "Level", std::nullopt},
        {"<Channel>a &amp; b</Channel>", "Channel", "a &amp; b"},
    };
    for (const Case& c : cases) {
        auto found = extract_xml_tag_text(c.text, c.name);
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected) << c.text;
    }
}

TEST(ExtractXmlAttribute, Cases) {
    struct Case {
        std::string text, name;
        std::optional<std::string> expected;
    };
    // The name is matched as bare text, without a boundary before it, so Name is also found inside
    // EventSourceName: the second case gives B, not A. Whatever character follows the equals sign
    // serves as the quote and must occur again to end the value.
    const std::vector<Case> cases = {
        {"<Provider Name='A' EventSourceName='B'/>", "Name", "A"},
        {"<Provider EventSourceName='B' Name='A'/>", "Name", "B"},
        {"<T SystemTime=\"2026\"/>", "SystemTime", "2026"},
        {"<T SystemTime=|x|/>", "SystemTime", "x"},
        {"<T Name=", "Name", std::nullopt},
        {"<T Name='unterminated", "Name", std::nullopt},
        {"<T Other='x'/>", "Name", std::nullopt},
    };
    for (const Case& c : cases) {
        auto found = extract_xml_attribute(c.text, c.name);
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected) << c.text;
    }
}

TEST(ConvertEventXml, ReadsAClassicProviderEventWithQualifiers) {
    auto record = convert_event_xml(event("", "<Data Name='param1'>Print Spooler</Data><Data Name='param2'>running</Data>",
                                          "<EventID Qualifiers='16384'>7036</EventID>"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->log_name, "System");
    EXPECT_EQ(record->record_id, "4711");
    EXPECT_EQ(record->provider_name, "Service Control Manager");
    EXPECT_EQ(record->time_created, "2026-12-01T08:15:30.1234567Z");
    EXPECT_EQ(record->event_id, 7036u);
    EXPECT_EQ(record->level, 4);
    EXPECT_EQ(record->message, "param1: Print Spooler | param2: running");
}

TEST(ConvertEventXml, MasksBeforeTakingFields) {
    // The three items cover a SID, an IPv4 address and a user folder; the labels and the rest of
    // the path must survive the masking.
    auto record = convert_event_xml(
        event("", "<Data Name='TargetUserSid'>S-1-5-21-1-2-3-1001</Data><Data Name='IpAddress'>10.0.0.7</Data>"
                  "<Data Name='Path'>C:\\Users\\bob</Data>"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->message,
              "TargetUserSid: S-1-5-21-REDACTED | IpAddress: XXX.XXX.XXX.XXX | Path: C:\\Users\\REDACTED");
}

TEST(ConvertEventXml, DataItems) {
    struct Case {
        std::string data, message;
    };
    // Unnamed items have their own counter. In the third case the blank item uses up number 1
    // though it is left out, and N takes no number, so w becomes Param3. Trimming covers newlines
    // and also U+3000 and U+00A0, the UTF-8 bytes in the last case. A self-closing item must not
    // swallow the text of the next one.
    const std::vector<Case> cases = {
        {"<Data Name='TargetUserName'>  bob \n</Data>", "TargetUserName: bob"},
        {"<Data>x</Data><Data>y</Data>", "Param1: x | Param2: y"},
        {"<Data> </Data><Data>y</Data><Data Name='N'>z</Data><Data>w</Data>", "Param2: y | N: z | Param3: w"},
        {"<Data Name='A'/><Data Name='B'>b</Data>", "B: b"},
        {"<Data>\xE3\x80\x80value\xC2\xA0</Data>", "Param1: value"},
    };
    for (const Case& c : cases) {
        auto record = convert_event_xml(event("", c.data));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->message, c.message) << c.data;
    }
}

TEST(ConvertEventXml, WithoutDataItemsTheMessageIsTheWholeMaskedDocument) {
    // Blank items count as none, so both inputs fall back to the document. The address sits in
    // Binary, which is not a data item, to show that the fallback text is masked too.
    for (const std::string data : {"", "<Data> </Data><Data></Data>"}) {
        const std::string document = event("", data + "<Binary>10.1.2.3</Binary>");
        auto record = convert_event_xml(document);
        ASSERT_TRUE(record.has_value());
        std::string masked = document;
        masked.replace(masked.find("10.1.2.3"), 8, "XXX.XXX.XXX.XXX");
        EXPECT_EQ(record->message, masked);
    }
}

// A page refuses values over 1 MiB: an event's texts are cut well below,
// after the masking, and say so.
TEST(ConvertEventXml, LongTextsAreCutAfterTheMaskingWithAMark) {
    const std::string item(1'536'000, 'x');
    auto record = convert_event_xml(event("", "<Data Name='Payload'>" + item + "</Data>"));
    ASSERT_TRUE(record.has_value());
    // The 9 is the length of the label "Payload: ". Label, kept text and mark together come to
    // exactly kStoredTextBytes, so the mark is counted within the limit, in bytes.
    const std::string kept = "Payload: " + std::string(kStoredTextBytes - 9 - kStoredTextCutMark.size(), 'x');
    EXPECT_EQ(record->message, kept + " [… cut at 64 KiB]");
    EXPECT_EQ(record->message.size(), kStoredTextBytes);

    // An address astride the cut was masked whole before it.
    const std::string lead = std::string(kStoredTextBytes - kStoredTextCutMark.size() - 9 - 4, 'y') + " ";
    // The label's 9 bytes and lead end three bytes before the cut, leaving room for just the first
    // XXX of the masked address. Cutting first would have left "10." in the stored text, with no
    // whole address to recognise.
    record = convert_event_xml(event("", "<Data Name='Payload'>" + lead + "10.20.30.40 " + item + "</Data>"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->message, "Payload: " + lead + "XXX [… cut at 64 KiB]");

    // Without data items the whole masked document is the message, cut the same way.
    record = convert_event_xml(event("<Extra>" + item + "</Extra>", ""));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->message.size(), kStoredTextBytes);
    EXPECT_TRUE(record->message.ends_with(" [… cut at 64 KiB]"));
    EXPECT_EQ(record->log_name, "System");

    // The limit holds for the other text fields as well, here the channel name.
    record = convert_event_xml("<Channel>" + item + "</Channel><EventRecordID>1</EventRecordID><EventID>1</EventID>");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->log_name.size(), kStoredTextBytes);
}

TEST(ConvertEventXml, RequiredElementsAndDefaults) {
    EXPECT_FALSE(convert_event_xml("<Event><EventRecordID>1</EventRecordID><EventID>1</EventID></Event>"));
    EXPECT_FALSE(convert_event_xml("<Event><Channel>S</Channel><EventID>1</EventID></Event>"));
    EXPECT_FALSE(convert_event_xml("<Event><Channel>S</Channel><EventRecordID>1</EventRecordID></Event>"));
    // An empty channel is treated like a missing one, because the tag search finds no text in it.
    EXPECT_FALSE(convert_event_xml("<Channel></Channel><EventRecordID>1</EventRecordID><EventID>1</EventID>"));
    EXPECT_FALSE(convert_event_xml(""));

    // The record id is kept as text and need not be a number.
    auto bare = convert_event_xml("<Channel>S</Channel><EventRecordID>x</EventRecordID><EventID>1</EventID><Level></Level>");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->provider_name, "Unknown");
    EXPECT_EQ(bare->time_created, "");
    EXPECT_EQ(bare->level, 0);
    EXPECT_EQ(bare->record_id, "x");
}

TEST(ConvertEventXml, Numbers) {
    struct Case {
        std::string event_id, level;
        std::uint32_t expected_id;
        std::uint8_t expected_level;
    };
    // A leading plus is accepted and leading zeros stay decimal, so 00042 is 42. Anything else
    // that is not plain ASCII digits gives 0: a minus, a space on either side, a lone plus or the
    // Arabic-Indic digit in the last case. Each field has its own range: 4294967295 and 255 still
    // fit, while one more gives 0 instead of wrapping round. An unreadable number does not cost
    // the record.
    const std::vector<Case> cases = {
        {"+17", "+2", 17, 2},          {"-1", "-1", 0, 0},    {"4294967295", "255", 4294967295u, 255},
        {"4294967296", "256", 0, 0},   {" 5", "3 ", 0, 0},    {"00042", "004", 42, 4},
        {"+", "+", 0, 0},              {"\xD9\xA1", "x", 0, 0},
    };
    for (const Case& c : cases) {
        auto record = convert_event_xml("<Channel>S</Channel><EventRecordID>1</EventRecordID><EventID>" + c.event_id +
                                        "</EventID><Level>" + c.level + "</Level>");
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->event_id, c.expected_id) << c.event_id;
        EXPECT_EQ(record->level, c.expected_level) << c.level;
    }
}

TEST(ConvertEventBatch, KeepsOrderAndDropsWhatDoesNotConvert) {
    auto records = convert_event_batch({event("", "<Data>a</Data>"), "<junk/>", event("", "<Data>b</Data>")});
    // The dropped document leaves no gap, so a position in the result need not match the position
    // in the input.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "Param1: a");
    EXPECT_EQ(records[1].message, "Param1: b");
}

}  // namespace
}  // namespace kestrune
