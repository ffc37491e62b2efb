#pragma once

#include "gui/status/iextmodulepage.h"

namespace Ui {
class CWExtInstrument;
}

// The detail page of an instrument module: empty.
class CWExtInstrument : public IExtModulePage {
    Q_OBJECT
public:
    explicit CWExtInstrument(QWidget* parent = nullptr);
    ~CWExtInstrument() override;

    void updatePart(int id, int type) override;

private:
    Ui::CWExtInstrument* ui;  // owned
};
