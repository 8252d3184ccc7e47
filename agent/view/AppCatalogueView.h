#pragma once

#include "CatalogueFailure.h"
#include "TAppListItem.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QToolButton;

namespace jem {

class MessageBoxes;
class TAppList;
class TLanguageStyle;
class TTemporaryShortcuts;
struct TAppListItem;

// The image list of the view (32 by 32): image 0 is the folder picture and is never removed;
// application icons are appended behind it while a level is shown.
class TImageList {
public:
    TImageList();
    int Add(const QPixmap& picture);
    // Removes every image but the folder picture.
    void ClearIcons();
    int Count() const { return static_cast<int>(images_.size()); }
    const QPixmap& At(int index) const { return images_[static_cast<size_t>(index)]; }

private:
    std::vector<QPixmap> images_;
};

// The folder picture built into the view (image 0), `pixels` wide and high.
QPixmap FolderPicture(int pixels = kViewIconSize);
// The picture of an application without a usable icon, appended to the image list once per
// level that has such an application.
QPixmap ApplicationPicture(int pixels = kViewIconSize);

// The applications page: the catalogue one level at a time as large icons in
// `lvApplications`, with Back, Home and Refresh. Showing a level writes each application's
// icon into the data folder and makes its temporary shortcuts.
class TAppCatalogueView : public QWidget {
    Q_OBJECT
public:
    // `shortcuts` may be null (no shortcuts are made); `dataFolder` empty: GetClientDataFolder().
    TAppCatalogueView(const TLanguageStyle& language, MessageBoxes& messages, TTemporaryShortcuts* shortcuts,
                      std::filesystem::path dataFolder = {}, QWidget* parent = nullptr);

    // Fills the view with the entries of `list` whose parent id equals `folderId` exactly
    // (empty: the top level). `list` must outlive the view or the next call. False when an
    // icon file could not be written: the level ends there and an error box says why.
    [[nodiscard]] bool ShowAppFolder(const TAppList& list, const std::string& folderId);

    // Back and Home: the top level of the list shown last.
    void spbtnBackClick();
    // Refresh: asks the main form to connect again (refreshClicked), then redraws.
    void spBtnRefreshClick();
    // Double click: opens the selected folder, or asks the main form to start the selected
    // application (applicationOpened), under the hourglass cursor.
    void lvApplicationsDblClick();
    // The main form's answer to applicationOpened: any result but 0 and -9 (the download
    // address was opened) shows the box "Error" with caption "Information" and error icon,
    // with a second line that says why when `why` is known.
    void ReportLaunchResult(int result, CatalogueFailure why = CatalogueFailure::Unknown);

    const std::string& shownFolder() const { return shownFolder_; }
    const TImageList& AppLargImgList() const { return images_; }
    // The image an item shows (0: the folder picture).
    static int ImageIndexOf(const QListWidgetItem* item);
    // The catalogue entry an item stands for; null when the list changed since it was shown.
    const TAppListItem* EntryOf(const QListWidgetItem* item) const;

    QToolButton* spbtnBack;
    QToolButton* spBtnHome;
    QToolButton* spBtnRefresh;
    QListWidget* lvApplications;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void applicationOpened(const QString& appId);
    void refreshClicked();

private:
    // Writes the icon file of `app`; empty text on success, else the reason.
    QString writeIconFile(const TAppListItem& app, const std::filesystem::path& path);

    const TLanguageStyle& language_;
    MessageBoxes& messages_;
    TTemporaryShortcuts* shortcuts_;
    std::filesystem::path dataFolder_;
    TImageList images_;
    const TAppList* list_ = nullptr;
    std::string shownFolder_;
};

} // namespace jem
