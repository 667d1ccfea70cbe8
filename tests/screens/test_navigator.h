#pragma once

#include "core/controller.h"
#include "screens/page.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tallivant::test {

// Stands in for the shell: holds the stacked pages in one window, keeps the messages it was asked
// to show, and rebuilds every page when the controller notifies.
class TestNavigator : public screens::Navigator {
public:
    explicit TestNavigator(AppController& controller, int width = 1280, int height = 720)
        : m_subscription(controller.addListener([this] { rebuildAll(); })) {
        m_window.resize(width, height);
        m_window.show();
    }
    ~TestNavigator() override {
        // Every page goes now, closed ones waiting for deletion included, while the bars they
        // remove themselves from still exist.
        for (screens::Page* page : m_window.findChildren<screens::Page*>(Qt::FindDirectChildrenOnly))
            delete page;
        // What pages handed over for later deletion (a rebuilt page's old body) goes too, as the
        // window's event loop would have done.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void pushPage(screens::Page* page) override {
        page->setParent(&m_window);
        page->setGeometry(m_window.rect());
        page->show();
        page->raise();
        m_pages.emplace_back(page);
        refreshBar(page);
        QObject::connect(page, &screens::Page::titleChanged, page, [this, page] { refreshBar(page); });
        QObject::connect(page, &QObject::destroyed, &m_window, [this, page] { m_bars.erase(page); });
    }
    void closePage(screens::Page* page) override {
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            if (*it != page) continue;
            for (auto top = it; top != m_pages.end(); ++top)
                if (*top) {
                    (*top)->hide();
                    (*top)->deleteLater();
                }
            m_pages.erase(it, m_pages.end());
            ++m_closed;
            return;
        }
    }
    void showMessage(const QString& text) override { m_messages.append(text); }
    // The message is kept like any other; the button's action waits for runLastAction().
    void showMessageWithAction(const QString& text, const QString& actionLabel, std::function<void()> action) override {
        m_messages.append(text);
        m_lastActionLabel = actionLabel;
        m_lastAction = std::move(action);
    }
    QString lastActionLabel() const { return m_lastActionLabel; }
    void runLastAction() {
        if (auto action = std::exchange(m_lastAction, nullptr)) action();
    }

    // Back or Esc on the page on top, as the shell does it.
    bool goBack() {
        screens::Page* page = top();
        if (!page || !page->canClose()) return false;
        closePage(page);
        return true;
    }
    // The top-bar button of that object name, as the shell would show it for the page.
    QAbstractButton* barButton(screens::Page* page, const char* name) {
        auto bar = m_bars.find(page);
        if (bar == m_bars.end()) return nullptr;
        return bar->second->findChild<QAbstractButton*>(QString::fromUtf8(name));
    }
    screens::Page* top() const { return m_pages.empty() ? nullptr : m_pages.back().data(); }
    template <typename T> T* topAs() const { return qobject_cast<T*>(top()); }
    std::size_t depth() const { return m_pages.size(); }
    int closedCount() const { return m_closed; }
    const QStringList& messages() const { return m_messages; }
    QWidget& window() { return m_window; }

private:
    QWidget m_window;
    std::vector<QPointer<screens::Page>> m_pages;
    QStringList m_messages;
    QString m_lastActionLabel;
    std::function<void()> m_lastAction;
    int m_closed = 0;
    std::map<screens::Page*, std::unique_ptr<QWidget>> m_bars;
    Subscription m_subscription;

    void refreshBar(screens::Page* page) {
        auto holder = std::make_unique<QWidget>();
        for (QWidget* w : page->barActions())
            w->setParent(holder.get());
        // The old buttons go later: one of them may be the one being pressed.
        if (auto old = m_bars.find(page); old != m_bars.end()) old->second.release()->deleteLater();
        m_bars[page] = std::move(holder);
    }

    void rebuildAll() {
        for (auto& page : std::vector<QPointer<screens::Page>>(m_pages))
            if (page) {
                page->rebuild();
                refreshBar(page);
            }
    }
};

// Lets deferred deletions and queued calls run.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace tallivant::test
