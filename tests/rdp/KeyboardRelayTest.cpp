// What of the keyboard reaches the server: modifiers wait for their key, so combinations the
// client or the window manager take leave nothing behind on the server.
#include "KeyboardRelay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jem::test {
namespace {

// X11 key codes of a PC keyboard.
constexpr std::uint32_t kCtrl = 37, kAlt = 64, kShift = 50, kReturn = 36, kF4 = 70, kA = 38;

struct Step {
    enum Kind { Press, PressModifier, Release, Keep, Flush, Drop } kind;
    std::uint32_t code = 0;
};

struct RelayCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> sent; // "+code" down, "-code" up
};

void PrintTo(const RelayCase& c, std::ostream* os) {
    *os << c.name;
}

class Relay : public ::testing::TestWithParam<RelayCase> {};

TEST_P(Relay, SendsWhatReachesTheServer) {
    std::vector<std::string> sent;
    KeyboardRelay relay([&sent](bool down, std::uint32_t code) {
        sent.push_back((down ? "+" : "-") + std::to_string(code));
    });
    for (const Step& s : GetParam().steps) {
        switch (s.kind) {
        case Step::Press:
            relay.press(s.code, false);
            break;
        case Step::PressModifier:
            relay.press(s.code, true);
            break;
        case Step::Release:
            relay.release(s.code);
            break;
        case Step::Keep:
            relay.keep(s.code);
            break;
        case Step::Flush:
            relay.flush();
            break;
        case Step::Drop:
            relay.drop();
            break;
        }
    }
    EXPECT_EQ(sent, GetParam().sent);
}

using S = Step;

INSTANTIATE_TEST_SUITE_P(
    Keys, Relay,
    ::testing::Values(
        RelayCase{"TypingPassesThrough", {{S::Press, kA}, {S::Release, kA}}, {"+38", "-38"}},
        RelayCase{"AModifierGoesOutWithItsKey",
                  {{S::PressModifier, kCtrl}, {S::Press, kA}, {S::Release, kA}, {S::Release, kCtrl}},
                  {"+37", "+38", "-38", "-37"}},
        RelayCase{"AModifierAloneReachesTheServerWhole",
                  {{S::PressModifier, kAlt}, {S::Release, kAlt}},
                  {"+64", "-64"}},
        RelayCase{
            "TwoModifiersOneReleasedAlone",
            {{S::PressModifier, kCtrl}, {S::PressModifier, kAlt}, {S::Release, kAlt}, {S::Release, kCtrl}},
            {"+37", "+64", "-64", "-37"}},
        // Ctrl+Alt+Enter, kept by the client: nothing of it reaches the server.
        RelayCase{"AKeptCombinationReachesNothing",
                  {{S::PressModifier, kCtrl},
                   {S::PressModifier, kAlt},
                   {S::Keep, kReturn},
                   {S::Release, kReturn},
                   {S::Release, kAlt},
                   {S::Release, kCtrl}},
                  {}},
        // Alt+F4 taken by the window manager: the window is asked to close, F4 never comes.
        RelayCase{"TheWindowManagersCombinationLeavesNoModifier",
                  {{S::PressModifier, kAlt}, {S::Drop}, {S::Release, kAlt}},
                  {}},
        RelayCase{"KeysDownAreReleasedOnceWhenTheKeyboardGoes",
                  {{S::Press, kA}, {S::Drop}, {S::Release, kA}, {S::Press, kF4}, {S::Release, kF4}},
                  {"+38", "-38", "+70", "-70"}},
        // Ctrl+click: the modifier goes out before the button.
        RelayCase{"APointerButtonTakesTheModifiers",
                  {{S::PressModifier, kCtrl}, {S::Flush}, {S::Release, kCtrl}},
                  {"+37", "-37"}},
        RelayCase{"ShiftIsNotHeldBack",
                  {{S::Press, kShift}, {S::Press, kA}, {S::Release, kA}, {S::Release, kShift}},
                  {"+50", "+38", "-38", "-50"}},
        RelayCase{
            "ARepeatedKeyRepeats", {{S::Press, kA}, {S::Press, kA}, {S::Release, kA}}, {"+38", "+38", "-38"}},
        // Escape pressed in a menu, released in the session: the server saw no press.
        RelayCase{"AReleaseWithoutItsPressIsNotSent", {{S::Release, 9}, {S::Press, kA}}, {"+38"}},
        RelayCase{"AKeptKeyPressedAgainIsTheServersAgain",
                  {{S::Keep, kReturn}, {S::Release, kReturn}, {S::Press, kReturn}, {S::Release, kReturn}},
                  {"+36", "-36"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace jem::test
