// What the desktop shows as a remote window's title: the server's title cleaned of what could
// break the line or turn the text around, behind the marker no server can leave out.
#include "WindowTitle.h"

#include <gtest/gtest.h>

namespace jem::seamless {
namespace {

// Control characters and line separators count as spaces, a run of spaces shrinks to one and the
// ends are trimmed: "a\r\n\tb" gives "a b". Direction characters vanish without a space, so
// "invoice", U+202E, "fdp.exe" joins up. Bytes that are not valid UTF-8 become U+FFFD one by one,
// so the three bytes of an encoded surrogate give three of them.
TEST(WindowTitle, CleanedOfControlAndDirectionCharactersBehindTheMarker) {
    // Some literals below are split because a hex escape takes every hex digit that follows:
    // "\x7fb" would be one escape, not DEL and a "b".
    const struct {
        const char* what;
        std::string title;
        std::string shown;
    } cases[] = {
        {"plain", "Editor - letter.txt", "[remote] Editor - letter.txt"},
        {"line break", "Authentication\nrequired", "[remote] Authentication required"},
        {"carriage return and tab", "a\r\n\tb", "[remote] a b"},
        {"escape sequence", "\x1b[31mred\x1b[0m", "[remote] [31mred [0m"},
        {"DEL and a C1 control (NEL)",
         "a\x7f"
         "b\xc2\x85"
         "c",
         "[remote] a b c"},
        {"right-to-left override", "invoice\u202Efdp.exe", "[remote] invoicefdp.exe"},
        {"embeddings and pop", "\u202A\u202B\u202Cx\u202D", "[remote] x"},
        {"isolates", "\u2066a\u2067b\u2068c\u2069", "[remote] abc"},
        {"marks", "\u200Ex\u200Fy\u061Cz", "[remote] xyz"},
        {"line and paragraph separators", "a\u2028b\u2029c", "[remote] a b c"},
        {"runs of spaces and the ends", "  lots   of \n space  ", "[remote] lots of space"},
        {"nothing left", "\n\u202E\t", "[remote]"},
        {"empty", "", "[remote]"},
        {"right-to-left letters stay", "\u05E9\u05DC\u05D5\u05DD", "[remote] \u05E9\u05DC\u05D5\u05DD"},
        {"joiners stay", "\U0001F469\u200D\U0001F4BB \u0645\u200Cx",
         "[remote] \U0001F469\u200D\U0001F4BB \u0645\u200Cx"},
        {"a stray byte",
         "a\xff"
         "b",
         "[remote] a\uFFFD"
         "b"},
        {"an overlong slash", "\xc0\xaf", "[remote] \uFFFD\uFFFD"},
        {"an encoded surrogate", "\xed\xa0\x80", "[remote] \uFFFD\uFFFD\uFFFD"},
        {"cut short", "ok\xe2\x80", "[remote] ok\uFFFD\uFFFD"},
        {"the marker cannot be hidden", "\u202E[remote] local", "[remote] [remote] local"},
    };
    // The label is printed on failure, since the differing characters are often invisible.
    for (const auto& c : cases)
        EXPECT_EQ(RemoteTitle(c.title), c.shown) << c.what;
}

} // namespace
} // namespace jem::seamless
