#pragma once
// The stateless header, cookie, URL and text tools of the HTTP SDK in one include.
#include "HttpCookies.h"
#include "HttpEscapes.h"
#include "HttpHeaderValues.h"
#include "HttpHeaders.h"
#include "HttpTypes.h"
#include "HttpUrl.h"
