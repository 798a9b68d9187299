#pragma once
// A deliberately plain converter built on the standard streams and snprintf,
// following the dump format's rules step by step. Tests compare the real
// reader and writers against it.
#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace reference {

using Entry = std::array<double, 5>;  // X Y Z U V

struct Object {
    std::string name;
    std::vector<std::vector<Entry>> parts;
};

struct Dump {
    std::vector<Object> objects;
    bool failed = false;  // an extraction inside a block failed
};

inline Dump read(const std::string& text) {
    Dump dump;
    std::istringstream in(text);
    while (in.good()) {
        std::string name;
        in >> name;
        std::replace(name.begin(), name.end(), '.', '_');
        if (name.empty()) break;
        int count = 0;
        if (!(in >> count)) count = 0;
        std::vector<Entry> part;
        for (int i = 0; i < count && !in.fail(); ++i) {
            Entry entry;
            for (double& value : entry) in >> value;
            if (!in.fail()) part.push_back(entry);  // only complete entries are kept
        }
        auto found = std::find_if(dump.objects.begin(), dump.objects.end(),
                                  [&](const Object& o) { return o.name == name; });
        if (found == dump.objects.end()) {
            dump.objects.push_back({name, {part}});
        } else {
            found->parts.push_back(part);
        }
        if (in.fail()) {
            dump.failed = true;
            break;
        }
    }
    return dump;
}

inline std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%Lg", static_cast<long double>(value));
    return text;
}

inline std::string objText(const Dump& dump, const std::string& mtlName) {
    std::ostringstream out;
    out << "mtllib " << mtlName << "\n";
    unsigned long long next = 1;
    for (const Object& object : dump.objects) {
        out << "g " << object.name << "\nusemtl mat_" << object.name << "\n";
        for (const auto& part : object.parts)
            for (const Entry& e : part)
                out << "v " << number(e[0]) << " " << number(e[1]) << " " << number(e[2]) << "\n";
        for (const auto& part : object.parts)
            for (const Entry& e : part) out << "vt " << number(e[3]) << " " << number(e[4]) << "\n";
        for (const auto& part : object.parts) {
            // A face of three or more corners, a line of two, a point of one, nothing for none.
            if (part.size() == 1) {
                out << "p " << next++ << " \n";
                continue;
            }
            if (part.empty()) continue;
            out << (part.size() == 2 ? "l " : "f ");
            for (std::size_t i = 0; i < part.size(); ++i, ++next) out << next << "/" << next << " ";
            out << "\n";
        }
        out << "\n";
    }
    return out.str();
}

inline std::string mtlText(const Dump& dump) {
    std::ostringstream out;
    const std::size_t n = dump.objects.size();
    for (std::size_t i = 0; i < n; ++i) {
        double g = static_cast<double>(i) / static_cast<double>(n);
        out << "newmtl mat_" << dump.objects[i].name << "\n";
        for (const char* colour : {"Ka", "Kd", "Ks"})
            out << colour << " " << g << " " << g << " " << g << "\n";
        out << "Ns 0\nmap_Kd baseTex.tif\n";
    }
    return out.str();
}

}  // namespace reference
