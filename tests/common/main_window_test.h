// The program's main window over a real main view model, shown through the real window service
// as the start-up shows it: the fixture of the window tests. It closes the window after each test
// and holds QML to having said nothing.
#pragma once

#include "Dialog.h"
#include "MainViewModel.h"
#include "installed_translation.h"
#include "main_view_model_support.h"
#include "media_item_support.h"
#include "program_qml_types.h"
#include "qml_scene.h"
#include "temp_folder.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace tralume::test {

class main_window_test : public ::testing::Test {
protected:
    static QString main_url() { return QStringLiteral("qrc:/qml/Main.qml"); }

    static void SetUpTestSuite() { register_program_qml_types(); }

    void TearDown() override {
        if (model) model->clearItems();
        settle_sdk_work();
        if (view) {
            view->close();
            Mvvm::Qml::Dialog::endView(view);
        }
        model.reset();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
    }

    // Shows the main window over `model`, as the program opens it; false when it did not load.
    bool show_main_window() {
        dialog.showDialog(main_url(), model.get(), Mvvm::Qml::Dialog::MainWindow);
        for (QWindow* window : QGuiApplication::allWindows())
            if (auto* candidate = qobject_cast<QQuickView*>(window))
                if (candidate->source() == QUrl(main_url())) view = candidate;
        return view && view->rootObject();
    }

    QQuickItem* named(const char* name) { return findItem(view->contentItem(), QString::fromLatin1(name)); }

    qml_warnings warnings;
    // The program always has its English translation at least: the plural texts read as English.
    installed_translation english{QStringLiteral("en")};
    temp_folder outputs;
    main_scene scene;
    std::unique_ptr<ViewModel::Main> model;
    Mvvm::Qml::Dialog dialog;
    QQuickView* view = nullptr;
};

}  // namespace tralume::test
