#pragma once

// The company schema as a test database seed: the first test of a process builds it, the others copy
// it. For programs that link the database library.

#include <cstdio>
#include <functional>
#include <string>

#include "database/embedded_scripts.h"
#include "database/schema.h"
#include "platform/db/connection.h"
#include "support/test_db.h"

namespace testsupport {

// The key holds a digest of what the schema creates, so a server that keeps its template databases
// between runs never hands a test the schema of an older build.
inline const DatabaseSeed& companySeed() {
    static const DatabaseSeed seed = [] {
        std::string content;
        for (const std::string& sql : companySchema().createStatements(db::Engine::Server)) content += sql + ";\n";
        for (const db::Statement& st : companySchema().seedStatements(db::Engine::Server))
            content += db::renderStatement(st) + ";\n";
        content += embeddedScript("company_routines.pgsql");
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016zx", std::hash<std::string>{}(content));
        return DatabaseSeed{std::string("company_") + digest, [](db::Connection& c) { createCompanySchema(c); }};
    }();
    return seed;
}

}  // namespace testsupport
