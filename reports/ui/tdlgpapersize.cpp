/*
 * Runs the print settings dialog, which stores the paper type through CPaperTypeStore and the
 * receipt printer as a setting. The constructor fills the paper list from the store and shows the
 * stored printer. OK, or Enter in the paper list, first checks the printer fields, then has the
 * store take the paper choice, then saves the printer if it changed. The dialog accepts only when
 * every step succeeds.
 */
#include "reports/ui/tdlgpapersize.h"

#include "common/messages.h"
#include "common/programpath.h"
#include "common/settings.h"
#include "reports/crawprinter.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TdlgPaperSize::TdlgPaperSize(CDBOper& db, std::string operRight, QString reportFolder, QWidget* parent)
    : QDialog(parent), store_(db), operRight_(std::move(operRight)), reportFolder_(std::move(reportFolder)) {
    CreateForm();
    connect(bsSkinBtnOK, &QPushButton::clicked, this, &TdlgPaperSize::bsSkinBtnOKClick);
    connect(bsSkinBtnExit, &QPushButton::clicked, this, &QDialog::reject);
    // When the store does not load, the list stays empty and OK later passes an empty name; a
    // stored name not in the list leaves no item selected.
    if (store_.Load()) {
        for (const ParamCode& type : store_.Types()) cbPageType->addItem(QString::fromStdString(type.name));
        cbPageType->setCurrentIndex(cbPageType->findText(QString::fromStdString(store_.CurrentName())));
    }
    ShowPrinter();
}

QString TdlgPaperSize::ReportFolder() {
    // The folder is the program folder's sibling named report; cleanPath resolves the "..".
    return QDir::cleanPath(QString::fromStdString(ProgramFolder()) + "/../report");
}

void TdlgPaperSize::CreateForm() {
    setObjectName("dlgPaperSize");
    setWindowTitle("打印设置");
    bsSkinStdLblPageType = new QLabel("纸张大小", this);
    bsSkinStdLblPageType->setObjectName("bsSkinStdLblPageType");
    cbPageType = new QComboBox(this);
    cbPageType->setObjectName("cbPageType");
    cbPageType->setMinimumWidth(160);
    // Neither button is a default, so Enter in the paper list is handled by eventFilter, which
    // presses OK.
    cbPageType->installEventFilter(this);
    bsSkinStdLblPageType->setBuddy(cbPageType);
    bsSkinBtnOK = new QPushButton("确定", this);
    bsSkinBtnOK->setObjectName("bsSkinBtnOK");
    bsSkinBtnOK->setAutoDefault(false);
    bsSkinBtnExit = new QPushButton("取消", this);
    bsSkinBtnExit->setObjectName("bsSkinBtnExit");
    bsSkinBtnExit->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addWidget(bsSkinStdLblPageType);
    row->addWidget(cbPageType, 1);
    CreatePrinterBox();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bsSkinBtnOK);
    buttons->addWidget(bsSkinBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(gbReceiptPrinter);
    layout->addLayout(buttons);
}

void TdlgPaperSize::CreatePrinterBox() {
    gbReceiptPrinter = new QGroupBox("收据打印机", this);
    gbReceiptPrinter->setObjectName("gbReceiptPrinter");
    rbPrintQueue = new QRadioButton("系统打印队列(&Q)", gbReceiptPrinter);
    rbPrintQueue->setObjectName("rbPrintQueue");
    rbRawPort = new QRadioButton("网络打印机原始端口 ESC/POS(&R)", gbReceiptPrinter);
    rbRawPort->setObjectName("rbRawPort");
    lblPrinterHost = new QLabel("地址(&H)", gbReceiptPrinter);
    lblPrinterHost->setObjectName("lblPrinterHost");
    edtPrinterHost = new QLineEdit(gbReceiptPrinter);
    edtPrinterHost->setObjectName("edtPrinterHost");
    edtPrinterHost->setMinimumWidth(140);
    lblPrinterHost->setBuddy(edtPrinterHost);
    lblPrinterPort = new QLabel("端口(&P)", gbReceiptPrinter);
    lblPrinterPort->setObjectName("lblPrinterPort");
    edtPrinterPort = new QLineEdit(gbReceiptPrinter);
    edtPrinterPort->setObjectName("edtPrinterPort");
    // While typing, the validator admits only ports from 1 to 65535, though the field may still be
    // left empty.
    edtPrinterPort->setValidator(new QIntValidator(1, 65535, edtPrinterPort));
    edtPrinterPort->setMaximumWidth(70);
    lblPrinterPort->setBuddy(edtPrinterPort);
    auto* grid = new QGridLayout(gbReceiptPrinter);
    grid->addWidget(rbPrintQueue, 0, 0, 1, 4);
    grid->addWidget(rbRawPort, 1, 0, 1, 4);
    grid->addWidget(lblPrinterHost, 2, 0);
    grid->addWidget(edtPrinterHost, 2, 1);
    grid->addWidget(lblPrinterPort, 2, 2);
    grid->addWidget(edtPrinterPort, 2, 3);
    // Host and port are editable only while the raw port is chosen. This is called once below for
    // the start state and again on every toggle of the raw-port button.
    auto enable = [this] {
        for (QWidget* w : {static_cast<QWidget*>(lblPrinterHost), static_cast<QWidget*>(edtPrinterHost),
                           static_cast<QWidget*>(lblPrinterPort), static_cast<QWidget*>(edtPrinterPort)})
            w->setEnabled(rbRawPort->isChecked());
    };
    connect(rbRawPort, &QRadioButton::toggled, this, enable);
    setTabOrder(cbPageType, rbPrintQueue);
    setTabOrder(rbPrintQueue, rbRawPort);
    setTabOrder(rbRawPort, edtPrinterHost);
    setTabOrder(edtPrinterHost, edtPrinterPort);
    setTabOrder(edtPrinterPort, bsSkinBtnOK);
    setTabOrder(bsSkinBtnOK, bsSkinBtnExit);
    enable();
}

void TdlgPaperSize::ShowPrinter() {
    const auto address = CRawPrinter::Parse(QString::fromStdString(settings::ReceiptPrinter()));
    // A stored setting that parses as an address chooses the raw port; anything else, empty
    // included, chooses the print queue.
    rbRawPort->setChecked(address.has_value());
    rbPrintQueue->setChecked(!address.has_value());
    edtPrinterHost->setText(address ? address->host : QString());
    // With no stored address, the port field offers the default port.
    edtPrinterPort->setText(QString::number(address ? address->port : CRawPrinter::kDefaultPort));
}

std::optional<std::string> TdlgPaperSize::ChosenPrinter() {
    // An empty string means the print queue, as opposed to none, which means the input was
    // refused.
    if (!rbRawPort->isChecked()) return std::string();
    const auto address =
        CRawPrinter::Parse(edtPrinterHost->text().trimmed() + ':' + edtPrinterPort->text().trimmed());
    // A host holding a colon or a space is refused even when the joined text parses.
    if (!address || address->host.contains(':') || address->host.contains(' ')) {
        ShowInfo("请输入收据打印机的地址和端口!");
        edtPrinterHost->setFocus();
        return std::nullopt;
    }
    // The address is stored in its own Text() form, not as typed.
    return address->Text().toStdString();
}

void TdlgPaperSize::bsSkinBtnOKClick() {
    const std::string name = cbPageType->currentIndex() >= 0 ? cbPageType->currentText().toStdString() : "";
    const std::optional<std::string> printer = ChosenPrinter();
    // The printer is checked before anything is stored, so a bad address leaves both settings
    // untouched.
    if (!printer) return;
    // If the store does not report the paper choice as stored, the dialog stays open and the
    // printer is not saved.
    if (store_.Choose(name, reportFolder_, operRight_) != CPaperTypeStore::Result::kStored) return;
    // The printer is written only when it differs from the stored one; if that write fails, the
    // paper type has already been stored.
    if (*printer != settings::ReceiptPrinter() && !settings::SetReceiptPrinter(*printer)) {
        ShowError("保存收据打印机设置失败!");
        return;
    }
    accept();
}

bool TdlgPaperSize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbPageType && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bsSkinBtnOKClick();
            // Consumed, so the combo box does not act on the key as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
