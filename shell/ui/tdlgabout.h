#pragma once

#include <QDialog>

class QLabel;

// The about box: the program's picture with its name and version.
class TdlgAbout : public QDialog {
    Q_OBJECT
public:
    explicit TdlgAbout(QWidget* parent = nullptr);

    static constexpr const char* kCaption = "关于K4200 IP超市营业系统";

private:
    QLabel* imgXChinese = nullptr;
    QLabel* lblVersion = nullptr;
};
