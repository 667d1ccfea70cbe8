/*
 * Gives each test a controller over a temporary folder, fixed on 12 March 2025, together with a
 * test navigator and short ways to put records in, find widgets by name and press buttons. Records
 * go in through the controller, and tests read them back from its store, or from a second
 * controller on the same folder when they need proof that a change was written out. SetUp opens
 * the staff app; calling open again swaps the app or the width over the same folder.
 */
#pragma once

#include "core/clock.h"
#include "core/controller.h"
#include "staff/app.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "test_navigator.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

namespace tallivant::test {

inline Value text(const char* s) {
    return std::string(s);
}

// The staff app in a scratch data folder on a fixed day, with a navigator standing in for the shell.
class ScreensTest : public ::testing::Test {
protected:
    FixedDayClock clock{Date{2025, 3, 12}};
    TempDir dir;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<TestNavigator> nav;

    void SetUp() override { open(staff::app()); }

    void open(const AppDefinition& app, int width = 1280) {
        // The navigator is built on a reference to the controller, so it has to go before that
        // controller is replaced.
        nav.reset();
        AppController::Services services;
        services.clock = &clock;
        controller = std::make_unique<AppController>(app, DocumentFolder(app.id, dir.path()), services);
        controller->start();
        nav = std::make_unique<TestNavigator>(*controller, width);
    }

    // The folder as the next start of the program reads it.
    std::unique_ptr<AppController> reopened() {
        AppController::Services services;
        services.clock = &clock;
        auto again = std::make_unique<AppController>(controller->definition(),
                                                     DocumentFolder(controller->definition().id, dir.path()), services);
        // The first controller is still open on the same folder, hence the read-only start.
        again->startReadOnly();
        return again;
    }

    const RecordStore& store() { return controller->store(); }

    Record saved(const std::string& table, RecordMap values) {
        Record r = controller->newRecord(table, values);
        return controller->saveRecord(r);
    }
    Record employee(const std::string& name, RecordMap extra = {}) {
        RecordMap v =
            values({{"name", name}, {"status", text("Active")}, {"shift", text("09:00")}, {"salary", 30000.0}});
        v.merge(extra);
        return saved("employees", std::move(v));
    }

    template <typename T = QWidget> T* child(QWidget* in, const char* name) {
        T* found = in->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Presses a button of the page's top bar.
    void press(screens::Page* page, const char* name) {
        QAbstractButton* button = nav->barButton(page, name);
        // A failed ASSERT returns from this helper only, so the calling test carries on.
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    static QStringList items(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
};

} // namespace tallivant::test
