// The monitor rules of remote control: which monitor a request asks for, and what a monitor report
// does to the button and the selection.
#include <gtest/gtest.h>

#include "remote/control/CommunicationRules.h"

namespace orvane {
namespace {

struct RequestCase {
    int wParam, lParam, selected, count;
    std::optional<int> target;
};

TEST(MonitorRequestTest, Table) {
    const RequestCase cases[] = {
        {kRemoteMagic, 1, 1, 1, std::nullopt},         // one monitor: nothing is asked
        {kRemoteMagic, 1, 1, 2, 2},                    // the next one
        {kRemoteMagic, 3, 3, 3, 1},                    // past the last: back to the first
        {kRemoteMagicExact, 0, 3, 3, 1},               // 0 names no monitor
        {kRemoteMagicExact, 2, 3, 3, 2},               // the monitor itself
        {kRemoteMagicExact, 4, 1, 3, 1},               // beyond the count
        {kRemoteMagicExact, -1, 1, 3, 1},              // the whole desktop is never asked for
        {kRemoteMagicExact, -7, 1, 3, 1},              // nor any other negative number
        {kRemoteMagic, 0, -1, 2, 1},                   // nothing selected yet: -1 + 1 = 0 becomes 1
        {0, 5, 2, 3, 2},                               // another wParam: the selected monitor again
        {0, 5, -1, 3, 1},                              // ... which is none yet
        {kRemoteMagic, 0, 0x7fffffff, 0x7fffffff, 1},  // no overflow past the largest number
        {kRemoteMagic, 0, 1, 0, 1},                    // count not reported yet
    };
    for (const RequestCase& c : cases)
        EXPECT_EQ(MonitorRequestTarget(c.wParam, c.lParam, c.selected, c.count), c.target)
            << std::hex << c.wParam << std::dec << " " << c.lParam << " " << c.selected << "/" << c.count;
}

TEST(MonitorButtonTest, VersionAndCountDecide) {
    struct Case {
        std::u16string_view version;
        int count, selected;
        bool shown;
        int selectedAfter;
    };
    const Case cases[] = {
        {u"2.0.1.1068", 2, 2, true, 2},  {u"2.0.1.1080", 1, 2, false, 1},  // one monitor: hidden, monitor 1
        {u"2.0.1.1080", 0, 3, false, 1},                                   // none reported
        {u"2.0.1.1067", 3, 2, false, 2},  // older: hidden, the report's selection stands
        {u"10.0.0.1", 3, 2, false, 2},    // "10..." sorts below "2..." as text
    };
    for (const Case& c : cases) {
        const MonitorButtonState state = MonitorButtonAfterReport(c.version, c.count, c.selected);
        EXPECT_EQ(state.shown, c.shown) << c.count;
        EXPECT_EQ(state.selected, c.selectedAfter) << c.count;
    }
}

}  // namespace
}  // namespace orvane
