#pragma once

#include <QRadioButton>
#include <QString>

#include <cstdint>

// One module button of the extension-module page, carrying the module's data.
class ExQRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

    QString sn;
    QString version;
    std::int16_t picVersion = 0;
    int id = 0;
    int type = 0;
};
