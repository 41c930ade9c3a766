// One QCoreApplication for every test of the maintenance core: the schedule's timer and the
// sound thread need an event loop.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QCoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[11] = "maint_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQCoreEnvironment =
    ::testing::AddGlobalTestEnvironment(new QCoreEnvironment);

}  // namespace
