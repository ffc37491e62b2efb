#pragma once

#include <QFontMetrics>
#include <QWidget>

#include <memory>

namespace Ui {
class CWPagePolicySettingSearchBox;
}

// One search keyword of the vehicle selection page: a rounded chip with the
// keyword and a close button. The chip grows with its keyword up to 129
// pixels of text (195 pixels in all) and shortens a longer one with an
// ellipsis; getText() always returns the whole keyword.
class CWPagePolicySettingSearchBoxWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTextWidth = 129;
    static constexpr int kShortChipWidth = 93;
    static constexpr int kMinTextWidth = 37;

    explicit CWPagePolicySettingSearchBoxWidget(QWidget* parent = nullptr);
    ~CWPagePolicySettingSearchBoxWidget() override;

    void setText(const QString& text);
    QString getText() const { return m_text; }

signals:
    void btnDelete(CWPagePolicySettingSearchBoxWidget* chip);

private slots:
    void btnDeleteClicked();

private:
    std::unique_ptr<Ui::CWPagePolicySettingSearchBox> ui;
    std::unique_ptr<QFontMetrics> m_metrics;  // "Tellis L" 24 pt, the keyword's font
    QString m_text;
};
