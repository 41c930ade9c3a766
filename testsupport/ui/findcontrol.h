#pragma once

#include <QWidget>

#include <gtest/gtest.h>

// A window's control by its object name, as a test drives the window; a missing one fails the
// test.
template <class T>
T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << "no control " << name;
    return control;
}
