// The main window as the GUI tests drive it: made on a program directory,
// created and shown without a modal loop of its own, destroyed at the end.
#pragma once
#include <QByteArray>
#include <QStringList>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "gui/app/CMainDlg.h"

namespace pingtide::test {

struct MainWindow {
    // dir: the program directory (PINGTIDE_HOME); empty keeps the one set.
    explicit MainWindow(const std::string& dir = {}) {
        if (!dir.empty()) qputenv("PINGTIDE_HOME", QByteArray::fromStdString(dir));
        dlg = std::make_unique<gui::CMainDlg>();
        dlg->Create(nullptr);
        dlg->show();
    }
    ~MainWindow() { dlg->DestroyWindow(); }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    QTreeWidget* List() const { return dlg->BlogList(); }
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 0; row < List()->topLevelItemCount(); ++row) texts << List()->topLevelItem(row)->text(column);
        return texts;
    }
    int SelectedRow() const {
        for (int row = 0; row < List()->topLevelItemCount(); ++row)
            if (List()->topLevelItem(row)->isSelected()) return row;
        return -1;
    }
    bool Enabled(int id) const { return dlg->GetDlgItem(id)->isEnabled(); }

    std::unique_ptr<gui::CMainDlg> dlg;
};

}  // namespace pingtide::test
