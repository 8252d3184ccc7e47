#pragma once

#include "TAppListItem.h"

#include <filesystem>
#include <memory>
#include <string>

namespace jem {

class TLanguageStyle;

// Registers the file types of the catalogues on a thread of its own: the work writes files
// and may run the MIME database tool, which must not hold up the window. Registrations run
// one after the other; those that wait are merged into one. The destructor finishes what was
// handed over, then ends the thread.
class LocalFileTypeWorker {
public:
    LocalFileTypeWorker();
    ~LocalFileTypeWorker();
    LocalFileTypeWorker(const LocalFileTypeWorker&) = delete;
    LocalFileTypeWorker& operator=(const LocalFileTypeWorker&) = delete;

    // Merges `types` ("|"-separated) into "QelFilesEx" in `dataFolder`, then registers every
    // remembered type (a local MIME package with `comment` and `iconName`), later.
    void Post(const std::string& types, const std::filesystem::path& dataFolder, const std::string& comment,
              const std::string& iconName);
    // Waits until everything handed over is done.
    void WaitIdle();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The agent's half of the file-type registration, as the catalogue client calls it with the
// "AppOpenFileTypes" of a whole catalogue: the types are merged into "QelFilesEx" in
// `dataFolder`, then every remembered type is registered (a local MIME package shown with
// `iconName`), on `worker`'s thread. `style` is read on the calling thread; `worker` must
// outlive the result.
FileTypeRegistration MakeLocalFileTypeRegistration(const TLanguageStyle& style, std::filesystem::path dataFolder,
                                                   std::string iconName, LocalFileTypeWorker& worker);

} // namespace jem
