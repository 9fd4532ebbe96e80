// Text helpers shared by every document.
.pragma library

function formatString(text, args) {
    for (var i = 0; i < args.length; ++i) {
        var value = String(args[i]);
        // A function replacement keeps "$&" and friends in the argument as written.
        text = text.replace("%" + (i + 1), function () { return value; });
    }
    return text;
}

function numberWithSpaces(x) {
    var text = String(x);
    var digits = /\d+$/.exec(text);
    if (!digits) return text;
    var run = digits[0];
    var grouped = "";
    while (run.length > 3) {
        grouped = " " + run.slice(-3) + grouped;
        run = run.slice(0, -3);
    }
    return text.slice(0, text.length - digits[0].length) + run + grouped;
}

function roundCount(count) {
    return count >= 1000 ? Math.ceil(count / 10) * 10 : count;
}

function countToString(count, collapseStart, addSpaces) {
    if (collapseStart === undefined) collapseStart = 1000;
    if (count < collapseStart) return addSpaces ? numberWithSpaces(count) : String(count);
    count = roundCount(count);
    if (count >= 1000000) return Math.floor(count / 100000) / 10 + "m";
    if (count >= 100000) return Math.floor(count / 1000) + "k";
    if (count >= 1000) return Math.floor(count / 100) / 10 + "k";
    return String(count);
}

function uuidv4() {
    return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, function (c) {
        var r = Math.floor(Math.random() * 16);
        return (c === "x" ? r : (r & 0x3) | 0x8).toString(16);
    });
}

function isEmail(text) {
    var pattern = /^(([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$/;
    return pattern.test(text);
}

function highlightText(text, color) {
    return "<font color=\"" + color + "\">" + text + "</font>";
}
