// Colour and layout helpers shared by every document.
.pragma library

function deviceDependentResource(resource, devicePixelRatio) {
    if (devicePixelRatio > 1.0)
        return resource.replace(".png", "@2x.png").replace(".gif", "@2x.gif");
    return resource;
}

function colorBrightness(c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

function setAlpha(color, alpha) {
    return Qt.rgba(color.r, color.g, color.b, alpha);
}

function alphaCompose(backdropAlpha, sourceAlpha, compositeAlpha, backdropColor, sourceColor, compositeColor) {
    var share = sourceAlpha / compositeAlpha;
    return (1 - share) * backdropColor
            + share * Math.round((1 - backdropAlpha) * sourceColor + backdropAlpha * compositeColor);
}

function softLight(backdrop, source) {
    if (source <= 0.5)
        return backdrop - (1 - 2 * source) * backdrop * (1 - backdrop);
    var d = backdrop <= 0.25 ? ((16 * backdrop - 12) * backdrop + 4) * backdrop : Math.sqrt(backdrop);
    return backdrop + (2 * source - 1) * (d - backdrop);
}

function softLightBlend(c1, c2) {
    var a = c1.a + c2.a - c1.a * c2.a;
    function channel(x, y) {
        return alphaCompose(c1.a, c2.a, a, x * 255, y * 255, softLight(x, y) * 255) / 255;
    }
    return Qt.rgba(channel(c1.r, c2.r), channel(c1.g, c2.g), channel(c1.b, c2.b), a);
}

function mergeColors(c1, c2, factor) {
    return Qt.rgba(c1.r * factor + c2.r * (1 - factor), c1.g * factor + c2.g * (1 - factor),
                   c1.b * factor + c2.b * (1 - factor), c1.a * factor + c2.a * (1 - factor));
}

function findEndOfWrappedText(label) {
    if (label.lineCount <= 1)
        return Qt.point(label.implicitWidth, 0);
    var original = label.text;
    label.text = original + "<a href='f'>\u2588</a>";
    var lineHeight = label.contentHeight / label.lineCount;
    var y = lineHeight * (label.lineCount - 1);
    var found = Qt.point(0, 0);
    for (var x = 0; x < label.width; ++x) {
        if (label.linkAt(x, y + lineHeight / 2) === "f") {
            found = Qt.point(x, y);
            break;
        }
    }
    label.text = original;
    return found;
}

function debugFocus(root) {
    function walk(item) {
        if (!item) return;
        if (item.activeFocus) console.log(item, item.objectName);
        var children = item.children || [];
        for (var i = 0; i < children.length; ++i) walk(children[i]);
    }
    var children = root.children || [];
    for (var i = 0; i < children.length; ++i) walk(children[i]);
}
