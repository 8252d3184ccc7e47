#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace jem {

// A session bar's place on the screen.
struct BarRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const BarRect&) const = default;
};

// How one client finds another client's session bar, on every desktop alike (X11 with or
// without a window manager, Wayland, offscreen): each bar keeps a small record of its
// rectangle in a private folder of the user's runtime folder, $XDG_RUNTIME_DIR/jem/sessionbars/,
// named by its creation time. The owner holds an exclusive lock on its record for as long as
// the bar exists, so a record whose lock can be taken belongs to a bar that is gone (even a
// crashed one) and is removed by the next reader.
class TSessionBarRegistry {
public:
    // The folder of the records: $XDG_RUNTIME_DIR/jem/sessionbars (empty without a runtime folder).
    static std::filesystem::path DefaultFolder();

    explicit TSessionBarRegistry(std::filesystem::path folder = DefaultFolder());
    // Removes this bar's record.
    ~TSessionBarRegistry();
    TSessionBarRegistry(const TSessionBarRegistry&) = delete;
    TSessionBarRegistry& operator=(const TSessionBarRegistry&) = delete;

    // The rectangle of the newest other bar that still exists, as a look for the top-level
    // window of the bar's class would give it. Records of bars that are gone are removed.
    std::optional<BarRect> FindOtherBar() const;

    // Creates this bar's record on the first call, updates it afterwards. False when the
    // record cannot be written (the bar then simply cannot be found by others).
    [[nodiscard]] bool Publish(const BarRect& rect);

private:
    std::filesystem::path folder_;
    std::string name_; // this bar's record, once published
    int fd_ = -1;
};

} // namespace jem
