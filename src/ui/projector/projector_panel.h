#pragma once

#include "display/screen_identity.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppDropdown;
class ProjectorMap;
class ProjectorState;
class ProjectorWindow;
class QCheckBox;
class QLabel;
class QLineEdit;
class BaseButton;
class QScreen;
class QSpinBox;
class QToolButton;
class ViewerPdfView;
class ViewerSource;

// The projector's controls, a column of the viewer screen (the controls stay
// in the main window; only the pattern goes to the projector): the
// screen that projects, the table rectangle and the calibration, how the
// pattern is drawn, the map that moves it and the measuring tool. It opens
// the ProjectorWindow on the chosen screen and feeds it the viewer's
// document (with the layers chosen there) and current page. Closing the
// controls or the projector window closes both.
class ProjectorPanel : public QWidget {
    Q_OBJECT
public:
    // `view` is the viewer's page view: its document and page sizes are projected.
    explicit ProjectorPanel(ViewerPdfView* view, QWidget* parent = nullptr);
    ~ProjectorPanel() override;

    ProjectorState* state() const { return m_state; }
    ProjectorWindow* projectorWindow() const { return m_window; }

    // The 1-based page the viewer shows.
    void setPage(int page);
    int page() const { return m_page; }

    // The screens to project on, as the drop-down lists them, and the one
    // chosen first: another screen than the one the main window is on, when
    // there is one.
    static QList<QScreen*> screens();
    static QScreen* defaultScreen(const QWidget* mainWindow);
    static QString screenLabel(const QScreen* screen);

    // Opens the projector window on the chosen screen.
    void project();

    AppDropdown* screenDropdown() const { return m_screen; }
    // Why the projector window is not shown (its screen was unplugged); empty otherwise.
    QLabel* screenMessage() const { return m_screenMessage; }
    QLineEdit* widthField() const { return m_width; }
    QLineEdit* heightField() const { return m_height; }
    AppDropdown* unitDropdown() const { return m_unit; }
    QLabel* rectangleMessage() const { return m_rectangleMessage; }
    BaseButton* calibrateButton() const { return m_calibrate; }
    QCheckBox* mirroredMountBox() const { return m_mirroredMount; }
    QCheckBox* checkGridBox() const { return m_checkGrid; }
    QCheckBox* invertBox() const { return m_invert; }
    QSpinBox* thickeningBox() const { return m_thickening; }
    QToolButton* rotateLeftButton() const { return m_rotateLeft; }
    QToolButton* rotateRightButton() const { return m_rotateRight; }
    QCheckBox* mirrorBox() const { return m_mirror; }
    ProjectorMap* map() const { return m_map; }
    BaseButton* measureButton() const { return m_measure; }
    QLabel* measureLabel() const { return m_measureLabel; }
    BaseButton* closeButton() const { return m_close; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void chooseScreen(int index);
    // The drop-down follows the screens there are now (`gone` is going); the
    // projector window leaves a screen that goes and waits for another choice.
    void listScreens(QScreen* gone = nullptr);
    void followView();

    QPointer<ViewerPdfView> m_view;
    ProjectorState* m_state;
    ProjectorWindow* m_window;
    QList<QPointer<QScreen>> m_screens;
    int m_page = 1;

    AppDropdown* m_screen;
    QLabel* m_screenMessage;
    bool m_screenLost = false; // projecting stopped when its screen went
    QLineEdit* m_width;
    QLineEdit* m_height;
    AppDropdown* m_unit;
    QLabel* m_rectangleMessage;
    BaseButton* m_calibrate;
    QCheckBox* m_mirroredMount;
    QCheckBox* m_checkGrid;
    QCheckBox* m_invert;
    QSpinBox* m_thickening;
    QToolButton* m_rotateLeft;
    QToolButton* m_rotateRight;
    QCheckBox* m_mirror;
    ProjectorMap* m_map;
    BaseButton* m_measure;
    QLabel* m_measureLabel;
    BaseButton* m_close;
};
