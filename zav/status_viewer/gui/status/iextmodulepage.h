#pragma once

#include <QWidget>

// Base of the extension-module page's detail pages (one per module type).
class IExtModulePage : public QWidget {
    Q_OBJECT
public:
    explicit IExtModulePage(QWidget* parent = nullptr) : QWidget(parent) {}

    // Refreshes the page for the module with this id; type is the module
    // type of the button that asked.
    virtual void updatePart(int id, int type) = 0;
};
