/*
 * Checks the JSON bodies a browser sends before the rest of the server uses them. Both entry
 * points go through parseObject(), which tests size, then nesting, then syntax, so that the cheap
 * refusals come before anything is built. They then check the fields they know, through small
 * predicates they share, and let unknown fields pass. A refused body comes back with a short error
 * and null JSON, so a caller has to look at error first.
 */
#include "platform/web/protocol.h"

#include <algorithm>
#include <cctype>

namespace web {

// Counts open brackets outside strings: with maxDepth 2, "[[1]]" passes and the third bracket of
// "[[[1]]]" fails. A backslash skips the next character, so an escaped quote does not end the
// string. Bracket kinds are not matched; malformed text is left to the parser.
bool jsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > maxDepth) return false;
                break;
            case ']':
            case '}': --depth; break;
            default: break;
        }
    }
    return true;
}

namespace {

bool plain(const Json& v) {
    return v.is_null() || v.is_boolean() || v.is_number() || v.is_string();
}

bool plainOrList(const Json& v) {
    return plain(v) || (v.is_array() && std::all_of(v.begin(), v.end(), plain));
}

// The parser keeps 3.0 as a floating number, so it is refused, as is -1.
bool wholeNumber(const Json& v) {
    return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

bool digits(const std::string& s) {
    return !s.empty() && s.size() <= 20 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

RequestBody parseObject(std::string_view body) {
    RequestBody out;
    if (body.size() > kMaxEventBytes) {
        out.error = "request too large";
        return out;
    }
    if (!jsonDepthWithin(body, kMaxJsonDepth)) {
        out.error = "nested too deeply";
        return out;
    }
    // With exceptions off, a syntax error yields a discarded value, which is replaced by null
    // below.
    out.json = Json::parse(body, nullptr, false);
    if (out.json.is_discarded()) {
        out.json = Json();
        out.error = "not JSON";
    } else if (!out.json.is_object()) {
        out.json = Json();
        out.error = "not an object";
    }
    return out;
}

// Keys are control ids, so "12" passes while "", "-1" and "name" do not. Lists may hold plain
// values only.
bool valuesMap(const Json& values) {
    if (!values.is_object()) return false;
    for (auto& [k, v] : values.items())
        if (!digits(k) || !plainOrList(v)) return false;
    return true;
}

bool shortText(const Json& v) {
    return v.is_string() && v.get_ref<const std::string&>().size() <= 64;
}

// What a page nobody has logged in to shows, sent so that its session can be made again:
// {"forms": [{"cls", "values": {control name: plain value}}...], "target": {"cls", "control"}}.
bool remakeDescription(const Json& remake) {
    // Both parts are optional, so an empty object passes. Unlike in valuesMap(), the keys are
    // names of 1 to 64 bytes and a list is refused as a value. The deepest accepted shape, body,
    // remake, forms, form and values, nests 5 levels, within kMaxJsonDepth.
    if (!remake.is_object()) return false;
    if (remake.contains("forms")) {
        const Json& forms = remake["forms"];
        if (!forms.is_array() || forms.size() > 32) return false;
        for (const Json& f : forms) {
            if (!f.is_object() || !f.contains("cls") || !shortText(f["cls"])) return false;
            if (!f.contains("values")) continue;
            if (!f["values"].is_object() || f["values"].size() > 256) return false;
            for (auto& [k, v] : f["values"].items())
                if (k.empty() || k.size() > 64 || !plain(v)) return false;
        }
    }
    if (remake.contains("target")) {
        const Json& t = remake["target"];
        if (!t.is_object() || !t.contains("cls") || !shortText(t["cls"]) ||
            (t.contains("control") && !shortText(t["control"])))
            return false;
    }
    return true;
}

}  // namespace

RequestBody parseControlBody(std::string_view body) {
    // An empty body counts as an empty object here, whereas parseEvent() refuses it as not JSON.
    if (body.empty()) return RequestBody{Json::object(), {}};
    RequestBody out = parseObject(body);
    // Each check runs only while error is empty, so the first reason found is the one reported.
    if (out.error.empty() && out.json.contains("page") && !wholeNumber(out.json["page"])) out.error = "bad page";
    if (out.error.empty() && out.json.contains("typing") && !out.json["typing"].is_boolean()) out.error = "bad typing";
    if (out.error.empty() && out.json.contains("values") && !valuesMap(out.json["values"])) out.error = "bad values";
    if (out.error.empty() && out.json.contains("remake") && !remakeDescription(out.json["remake"]))
        out.error = "bad remake";
    if (!out.error.empty()) out.json = Json();
    return out;
}

RequestBody parseEvent(std::string_view body) {
    RequestBody out = parseObject(body);
    if (!out.error.empty()) return out;
    // Refers to out.json, so it turns null once fail() has run; every use of fail() returns at
    // once.
    const Json& ev = out.json;
    auto fail = [&](const char* why) {
        out.error = why;
        out.json = Json();
        return out;
    };
    if (!ev.contains("event") || !ev["event"].is_string() || ev["event"].get_ref<const std::string&>().empty() ||
        ev["event"].get_ref<const std::string&>().size() > 32)
        return fail("bad event name");
    for (const char* key : {"form", "control", "dialog", "page"})
        if (ev.contains(key) && !wholeNumber(ev[key])) return fail("bad number field");
    // May be negative, unlike the number fields above.
    if (ev.contains("result") && !ev["result"].is_number_integer()) return fail("bad result");
    if (ev.contains("args")) {
        const Json& args = ev["args"];
        if (!args.is_object()) return fail("bad args");
        for (auto& [k, v] : args.items())
            if (!plain(v)) return fail("bad args");
    }
    if (ev.contains("values") && !valuesMap(ev["values"])) return fail("bad values");
    if (ev.contains("remake") && !remakeDescription(ev["remake"])) return fail("bad remake");
    // Only a "dialog" event may come without a form and a control.
    if (ev["event"] != "dialog" && (!ev.contains("form") || !ev.contains("control"))) return fail("no form or control");
    return out;
}

}  // namespace web
