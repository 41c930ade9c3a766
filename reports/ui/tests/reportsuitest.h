#pragma once

#include "reports/tests/reportsdbtest.h"
#include "reports/ui/tdlgreportpreview.h"
#include "testsupport/ui/findcontrol.h"

#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <vector>

// Finds a control of a window by its object name.
// Keeps the reports the code under test would preview or print, instead of showing them.
class PreviewRecorder {
public:
    struct Shown {
        bool print;
        QString title;
        CQrpFile::Content content;
    };
    PreviewRecorder() {
        previous_ = TdlgReportPreview::SetHook(
            [this](bool print, const QString& title, const CQrpFile::Content& content) {
                shown.push_back({print, title, content});
            });
    }
    ~PreviewRecorder() { TdlgReportPreview::SetHook(std::move(previous_)); }
    PreviewRecorder(const PreviewRecorder&) = delete;
    PreviewRecorder& operator=(const PreviewRecorder&) = delete;

    std::vector<Shown> shown;

private:
    TdlgReportPreview::Hook previous_;
};

// A database of the test's own and a settings store of its own.
class ReportsUiTest : public ReportsDbTest {
protected:
    void SetUp() override {
        setenv("K4200_REGISTRY", (dir_ / "registry").c_str(), 1);
        ReportsDbTest::SetUp();
    }
};
