// Date check shared by every document.
.pragma library

function isValid(date) {
    return !!date && !isNaN(date.getTime());
}
