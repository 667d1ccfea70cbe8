// Renders every screen of the window with the sample company into PNG files, in the light and the
// dark theme, wide and narrow, so that they can be looked at side by side with the intended look.
// English goes to OUTPUT_DIR, light and dark at both widths; Arabic and Urdu (right to left),
// Japanese (CJK) and German (long words) to OUTPUT_DIR/<code>, wide in light and narrow in dark.
//   screens_snapshots OUTPUT_DIR [CODE...]   (the codes: only those languages)
#include "core/clock.h"
#include "core/controller.h"
#include "l10n/localization.h"
#include "screens/app/ui_language.h"
#include "screens/drawer.h"
#include "screens/import_snapshots.h"
#include "screens/message_bar.h"
#include "screens/rail.h"
#include "screens/record_list_page.h"
#include "screens/record_snapshots.h"
#include "screens/report_snapshots.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "screens/theme.h"
#include "staff/app.h"
#include "sync_snapshots.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace tallivant;
using namespace tallivant::screens;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

bool save(QWidget& window, const QString& path) {
    // No pointer over the window: nothing shows its hover look.
    QCursor::setPos(-100, -100);
    QEvent leave(QEvent::Leave);
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->underMouse()) QApplication::sendEvent(w, &leave);
    settle();
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QString slug(QString text) {
    text = text.toLower();
    text.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    return text;
}

// The translation files compiled into the program, or else those of the source tree the program
// runs in.
std::optional<std::string> readAsset(const std::string& path) {
    for (const QString& name : {QStringLiteral(":/") + QString::fromStdString(path), QString::fromStdString(path)}) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly)) return file.readAll().toStdString();
    }
    return std::nullopt;
}

// Shows the controller's texts in `code`; the pickers of a shell given the result show it chosen.
std::unique_ptr<l10n::Localization> localize(AppController& controller, const std::string& code) {
    l10n::Localization::Services services;
    services.readAsset = readAsset;
    services.preferred = [code] { return std::vector<std::string>{code}; };
    auto localization = std::make_unique<l10n::Localization>(controller, services);
    localization->startLocalization();
    return localization;
}

struct Run {
    std::string language;
    ThemeMode mode;
    int width;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screens_snapshots OUTPUT_DIR [LANGUAGE_CODE...]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    std::vector<std::string> only;
    for (int i = 2; i < argc; ++i)
        only.emplace_back(argv[i]);
    std::vector<Run> runs;
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark})
        for (int width : {1280, 800})
            runs.push_back({"en", mode, width});
    for (const char* code : {"ar", "ur", "ja", "de"}) {
        runs.push_back({code, ThemeMode::light, 1280});
        runs.push_back({code, ThemeMode::dark, 800});
    }
    bool ok = true;
    // The sections' file names are their English titles, whatever the language shown.
    std::vector<QString> sectionNames;
    {
        QTemporaryDir folder;
        AppController controller(staff::app(), DocumentFolder(staff::app().id, folder.path().toStdString()));
        controller.start();
        Shell shell(controller, standardPages());
        for (int i = 0; i < shell.sectionCount(); ++i) {
            shell.selectSection(i);
            auto* page = qobject_cast<Page*>(shell.sectionPage());
            sectionNames.push_back(slug(page ? page->title() : QString::number(i)));
        }
    }
    for (const Run& run : runs) {
        if (!only.empty() && std::find(only.begin(), only.end(), run.language) == only.end()) continue;
        const ThemeMode mode = run.mode;
        const int width = run.width;
        const QString folderOut =
            run.language == "en" ? out : QStringLiteral("%1/%2").arg(out, QString::fromStdString(run.language));
        QDir().mkpath(folderOut);
        const QString themeName = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        applyTheme(mode);
        applyUiLanguage(run.language);
        {
            QTemporaryDir folder;
            FixedDayClock clock(Date{2026, 12, 4});
            AppController::Services services;
            services.clock = &clock;
            AppController controller(staff::app(), DocumentFolder(staff::app().id, folder.path().toStdString()),
                                     services);
            controller.start();
            controller.addSampleData();
            const auto languages = localize(controller, run.language);
            Shell shell(controller, standardPages(), nullptr, ShellServices{languages.get(), {}, {}, nullptr});
            shell.resize(width, 720);
            shell.show();
            settle();
            auto name = [&](const QString& what) {
                return QStringLiteral("%1/%2-%3-%4.png").arg(folderOut, what).arg(width).arg(themeName);
            };
            for (int i = 0; i < shell.sectionCount(); ++i) {
                shell.selectSection(i);
                ok &= save(shell, name(sectionNames[static_cast<std::size_t>(i)]));
            }
            // The employees list filtered and searched down to nothing.
            shell.selectSection(1);
            if (auto* list = qobject_cast<RecordListPage*>(shell.sectionPage())) {
                list->findChild<QComboBox*>(QStringLiteral("filter"))->setCurrentIndex(2);
                list->findChild<QLineEdit*>(QStringLiteral("search"))->setText(QStringLiteral("zzz"));
                ok &= save(shell, name(QStringLiteral("employees-no-matches")));
                list->findChild<QLineEdit*>(QStringLiteral("search"))->clear();
                shell.showMessage(
                    QString::fromStdString(controller.translate("Saved {file}.", {{"file", "employees.csv"}})));
                ok &= save(shell, name(QStringLiteral("employees-filtered-message")));
            }
            if (width >= Shell::kExtendedRailWidth) {
                // Between the two breakpoints the rail keeps its labels under the icons.
                shell.resize(1000, 720);
                ok &= save(shell, QStringLiteral("%1/employees-compact-rail-1000-%2.png").arg(folderOut, themeName));
                shell.resize(width, 720);
            }
            if (width < Shell::kRailWidth) {
                QTest::mouseClick(shell.menuButton(), Qt::LeftButton);
                ok &= save(shell, name(QStringLiteral("drawer")));
                shell.drawer()->close();
            }
            {
                // A fresh installation: the dashboard opens on the welcome card.
                QTemporaryDir empty;
                AppController fresh(staff::app(), DocumentFolder(staff::app().id, empty.path().toStdString()),
                                    services);
                fresh.start();
                const auto freshLanguages = localize(fresh, run.language);
                Shell welcome(fresh, standardPages(), nullptr, ShellServices{freshLanguages.get(), {}, {}, nullptr});
                welcome.resize(width, 720);
                welcome.show();
                settle();
                ok &= save(welcome, name(QStringLiteral("welcome")));
            }
            renderImportStates(shell, [&](const QString& what) { ok &= save(shell, name(what)); });
            shell.messageBar()->hide();
            // The record pages in their states: a detail page, forms with their errors, the delete dialog.
            renderRecordPages(shell, controller, [&](const QString& what, QWidget& shown) {
                ok &= save(shown.isWindow() ? shown : shell, name(what));
            });
            renderReportPages(shell, controller, [&](const QString& what, QWidget& shown) {
                ok &= save(shown.isWindow() ? shown : shell, name(what));
            });
            {
                // After month end: the closed month in the settings, and a change another device
                // made to it on the dashboard.
                controller.syncStore().applyRemote(
                    "attendance/late-arrival", "{\"employee\":\"" + controller.store().table("employees").begin()->id +
                                                   "\",\"date\":\"2026-11-30\",\"status\":\"Present\"}");
                shell.selectSection(0);
                ok &= save(shell, name(QStringLiteral("dashboard-closed-month-notice")));
                shell.selectSection(shell.sectionCount() - 1);
                if (QWidget* closed = shell.sectionPage()->findChild<QWidget*>(QStringLiteral("closedPeriods")))
                    if (auto* scroll = shell.sectionPage()->findChild<QScrollArea*>())
                        scroll->ensureWidgetVisible(closed);
                ok &= save(shell, name(QStringLiteral("settings-closed-months")));
            }
            renderSyncSection(
                width, [&](AppController& c) { localize(c, run.language); },
                [&](const QString& what, QWidget& shown) { ok &= save(shown, name(what)); });
        }
    }
    return ok ? 0 : 1;
}
