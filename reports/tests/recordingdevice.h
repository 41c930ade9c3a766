/*
 * A paint device that draws nothing and only records: its engine stores each text item with its
 * baseline point and each line, both mapped through the painter's transform into device
 * coordinates, in the public vectors that tests read after painter.end(). The device reports the
 * width and height it was given at 96 dpi, so report pages laid out in 96-dpi pixels play back on
 * it unscaled. Pixmaps, polygons and points reach the engine but are dropped.
 */
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QString>
#include <QTextItem>

#include <vector>

// A paint device that keeps what is painted on it: every text with the point it was drawn at (its
// baseline's left end, in the device's coordinates) and every line.
class RecordingDevice : public QPaintDevice {
public:
    struct Text {
        QString text;
        QPointF at;
    };
    RecordingDevice(int width, int height) : engine_(this), width_(width), height_(height) {}

    std::vector<Text> texts;
    std::vector<QLineF> lines;

    // QPaintDevice::paintEngine is const while QPainter needs a mutable engine, so the const_cast
    // hands out the member engine that every painter on this device then draws through.
    QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&engine_); }

protected:
    // Width and height are the constructor's; every dpi query answers 96, so fonts sized in points
    // resolve to the same pixels as on the report's own 96-dpi pages; any other metric answers 0.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return width_;
            case PdmHeight:
                return height_;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        // Declaring all features tells QPainter the engine handles transforms and text itself, so
        // texts arrive whole at drawTextItem and not broken into paths.
        explicit Engine(RecordingDevice* device) : QPaintEngine(AllFeatures), device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // p is in the painter's logical coordinates; under a 2x scale a text drawn at (60, 287) is
        // kept at (120, 574).
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            device_->texts.push_back({item.text(), painter()->transform().map(p)});
        }
        void drawLines(const QLineF* lines, int count) override {
            for (int n = 0; n < count; ++n) device_->lines.push_back(painter()->transform().map(lines[n]));
        }
        // Integer lines are widened so both overloads fill the same vector of QLineF.
        void drawLines(const QLine* lines, int count) override {
            for (int n = 0; n < count; ++n)
                device_->lines.push_back(painter()->transform().map(QLineF(lines[n])));
        }
        // The base class draws polygons and points through each other; they are not kept.
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPoints(const QPointF*, int) override {}
        Type type() const override { return User; }

    private:
        RecordingDevice* device_;
    };

    Engine engine_;
    int width_;
    int height_;
};
