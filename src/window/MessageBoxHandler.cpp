/*
 * Routes the platform layer's messages to Qt boxes by swapping the handler on construction and
 * back on destruction, so nested handlers must go in the reverse order of their making.
 */
#include "window/MessageBoxHandler.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <memory>
#include <utility>

namespace window {

MessageBoxHandler::MessageBoxHandler() : previous_(platform::SetMessageHandler(&Show)) {}

MessageBoxHandler::~MessageBoxHandler() {
    platform::SetMessageHandler(std::move(previous_));
}

QMessageBox* MessageBoxHandler::MakeBox(const platform::Message& message, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("message"));
    box->setWindowTitle(QString::fromStdString(message.title));
    // Plain text keeps Qt from guessing at markup, so a message with angle brackets appears as
    // written.
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(message.text));
    box->setIcon(message.icon == platform::MessageIcon::Critical ? QMessageBox::Critical
                                                                 : QMessageBox::NoIcon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    // Without a parent there is no window to block, so the whole program waits instead.
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

void MessageBoxHandler::Show(const platform::Message& message) {
    const std::unique_ptr<QMessageBox> box(MakeBox(message, QApplication::activeWindow()));
    box->exec();
}

} // namespace window
