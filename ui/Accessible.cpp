/*
 * Gives Qt's accessibility layer an interface object for each of two widget classes, so that a
 * screen reader can read and change their values. Qt calls Factory with an object's class name,
 * and a match yields a subclass of ValueAccessible. That base routes value text and the increase
 * and decrease actions to ValueText and Step, which each subclass answers from its live widget, so
 * no value is stored here. In the other direction, SayValueChanged reports a change made in the
 * widget.
 */
#include "ui/Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/DrawnWidgets.h"
#include "ui/UpDown.h"

namespace vantreo {

namespace {

// A control with a value: the text the window shows for it, the number
// behind it and its range, and steps of one.
class ValueAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ValueAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Qt finds the value methods only through this call. The cast must come before the conversion
    // to void*, because the second base lies at a different address than the object's start.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return ValueText();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }
    // Names other than these two, such as the focus action, stay with the base class.
    void doAction(const QString& name) override {
        if (name == increaseAction()) {
            Step(+1);
        } else if (name == decreaseAction()) {
            Step(-1);
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

    QVariant minimumStepSize() const override { return 1; }

protected:
    virtual QString ValueText() const = 0;
    virtual void Step(int delta) = 0;
};

class BarAccessible : public ValueAccessible {
public:
    explicit BarAccessible(BalanceBar* bar) : ValueAccessible(bar, QAccessible::Slider) {}

    QVariant currentValue() const override { return Bar()->value(); }
    // As a drag of the thumb would: the window takes it as an edit.
    void setCurrentValue(const QVariant& value) override { Bar()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return Bar()->maximum(); }
    QVariant minimumValue() const override { return Bar()->minimum(); }

private:
    // The cast needs no check, since the constructor takes nothing but a BalanceBar.
    BalanceBar* Bar() const { return static_cast<BalanceBar*>(widget()); }
    QString ValueText() const override {
        return Bar()->valueText().isEmpty() ? QString::number(Bar()->value()) : Bar()->valueText();
    }
    // Only the sign of delta counts; the distance is the slider's own single step.
    void Step(int delta) override {
        Bar()->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    }
};

class UpDownAccessible : public ValueAccessible {
public:
    explicit UpDownAccessible(UpDown* arrows) : ValueAccessible(arrows, QAccessible::SpinBox) {}

    QVariant currentValue() const override { return Arrows()->position(); }
    // As clicks on the arrows would: the window takes it as an edit.
    void setCurrentValue(const QVariant& value) override { Arrows()->moveTo(value.toInt()); }
    QVariant maximumValue() const override { return Arrows()->maximum(); }
    QVariant minimumValue() const override { return Arrows()->minimum(); }

private:
    UpDown* Arrows() const { return static_cast<UpDown*>(widget()); }
    // With no text set, position 5 reads as "5".
    QString ValueText() const override {
        return Arrows()->valueText().isEmpty() ? QString::number(Arrows()->position()) : Arrows()->valueText();
    }
    // Here delta itself is added: from position 7, a step of -1 asks for 6.
    void Step(int delta) override { Arrows()->moveTo(Arrows()->position() + delta); }
};

// Null means "not mine" and lets Qt try elsewhere. The names carry the namespace, as Qt's
// meta-object reports them.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("vantreo::BalanceBar")) return new BarAccessible(static_cast<BalanceBar*>(object));
    if (className == QLatin1String("vantreo::UpDown")) return new UpDownAccessible(static_cast<UpDown*>(object));
    return nullptr;
}

}  // namespace

// The static's initialiser runs on the first call only, so later calls do nothing.
void UseValueAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

void SayValueChanged(QWidget* control, int value) {
    // Without a listening client no event is built.
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

}  // namespace vantreo
