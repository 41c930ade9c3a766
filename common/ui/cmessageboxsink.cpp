/*
 * Shows the message sink's texts in modal Qt message boxes titled with the program name and
 * parented to the active window. All four methods go through Ask, which sets the program's own
 * button labels and returns the button that exec reports.
 */
#include "common/ui/cmessageboxsink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr const char* kTitle = "K4200 IP超市营业系统";

int Ask(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, kTitle, QString::fromStdString(text), buttons, QApplication::activeWindow());
    box.setObjectName("msgBox");
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(buttons == QMessageBox::Yes ? "确定" : "是");
    if (QAbstractButton* no = box.button(QMessageBox::No)) no->setText("否");
    if (QAbstractButton* cancel = box.button(QMessageBox::Cancel)) cancel->setText("取消");
    if (buttons == QMessageBox::Yes) box.setEscapeButton(QMessageBox::Yes);
    return box.exec();
}

}  // namespace

void CMessageBoxSink::Info(const std::string& text) {
    Ask(QMessageBox::Information, text, QMessageBox::Yes);
}

void CMessageBoxSink::Error(const std::string& text) {
    Ask(QMessageBox::Critical, text, QMessageBox::Yes);
}

bool CMessageBoxSink::Confirm(const std::string& text) {
    return Ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int CMessageBoxSink::YesNoCancel(const std::string& text) {
    switch (Ask(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return kAnswerYes;
        case QMessageBox::No:
            return kAnswerNo;
        // Any result other than Yes or No, such as the box closed with Escape, counts as cancel.
        default:
            return kAnswerCancel;
    }
}
