/*
 * Warning adds the text to the front of the list only when insert is set, and tells the view in
 * either case; StateOf gives a pointer to the phone's entry in states, or null.
 */
#include "tools/k4200-screens/demoportmonitor.h"

void DemoPortMonitor::Warning(const std::string& text, bool insert) {
    if (insert) warnings_.push_front(text);
    view_.WarningsChanged();
}

const PortState* DemoPortMonitor::StateOf(int phoneId) const {
    auto it = states.find(phoneId);
    return it == states.end() ? nullptr : &it->second;
}
