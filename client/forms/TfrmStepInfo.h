#pragma once

#include "ProgressView.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace jem {

class TLanguageStyle;

// The progress window of a launch: banner, icon, status text, a smooth bar from 0 to 100,
// and Cancel, which closes the main form. Escape and the window manager's close (Alt+F4) do
// what Cancel does. Shown and hidden as the session goes; released with the main form.
class TfrmStepInfo : public QWidget, public ProgressView {
    Q_OBJECT
public:
    TfrmStepInfo(const TLanguageStyle& language, std::function<void()> cancel);

    void loadBanner(const QString& path);
    // The banner picture, where a downloaded logo goes.
    QLabel& banner() { return *Image1; }
    void setCancelCaption(const QString& caption);

    void showProgress() override;
    void closeProgress() override;
    void setStatus(const char* textKey) override;
    void setProgress(int percent) override;
    void repaintStatus() override;

    QString statusText() const;
    int progress() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Button1Click();

    const TLanguageStyle& language_;
    std::function<void()> cancel_;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* stTxtInfo = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;
};

} // namespace jem
