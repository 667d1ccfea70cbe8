#pragma once

#include "core/clock.h"
#include "core/controller.h"
#include "staff/app.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <memory>

namespace tallivant::screens::test {

// The staff app over a fresh data folder on a fixed day, optionally with the sample company.
struct Company {
    explicit Company(bool sample = true) {
        AppController::Services services;
        services.clock = &clock;
        controller =
            std::make_unique<AppController>(staff::app(), DocumentFolder(staff::app().id, folder.path()), services);
        controller->start();
        if (sample) controller->addSampleData();
    }

    tallivant::test::TempDir folder;
    FixedDayClock clock{Date{2026, 12, 4}};
    std::unique_ptr<AppController> controller;
};

inline void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace tallivant::screens::test
