#pragma once

#include <QMap>
#include <QWidget>

// Stands in for a screen that is not built yet: its name, what it was given,
// and a way back.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& name, const QMap<QString, QString>& arguments = {},
                             QWidget* parent = nullptr);

    QString name() const { return m_name; }
    QMap<QString, QString> arguments() const { return m_arguments; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_back;
    QString m_name;
    QMap<QString, QString> m_arguments;
};
