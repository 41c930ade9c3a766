/*
 * Errors go to ShowError and every other kind to ShowInfo, one call per message in order.
 */
#include "cashier/ui/showmessages.h"

#include "common/messages.h"

void ShowMessages(const std::vector<CashierMessage>& messages) {
    for (const CashierMessage& message : messages) {
        if (message.kind == CashierMessage::Kind::kError) {
            ShowError(message.text);
        } else {
            ShowInfo(message.text);
        }
    }
}
