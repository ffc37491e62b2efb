#pragma once

#include <QString>
#include <QThread>

// The vehicle-list loader of the settings subsystem. This is its interface
// with the least behaviour: loading keeps the path and reports that no list
// was loaded.
class VehicleInfo : public QThread {
    Q_OBJECT
public:
    explicit VehicleInfo(QObject* parent = nullptr);
    ~VehicleInfo() override;

    // Forgets the loaded records, keeps the path and starts the thread,
    // which emits loadFinished(false).
    void loadVehicleInfo(const QString& path);
    bool isLoaded() const { return m_loaded; }
    QString path() const { return m_path; }

signals:
    void loadFinished(bool ok);

protected:
    void run() override;

private:
    QString m_path;         // written before the thread starts
    bool m_loaded = false;  // GUI thread
};
