#pragma once
// Shared test fixtures.
#include <filesystem>
#include <optional>
#include <string>

// A fresh folder below the system's temporary folder, removed with the object.
struct TempOrdner {
    std::filesystem::path pfad;
    TempOrdner();
    ~TempOrdner();
    TempOrdner(const TempOrdner&) = delete;
    TempOrdner& operator=(const TempOrdner&) = delete;
};

// Sets (or with nullopt removes) an environment variable and restores it on destruction.
struct Umgebung {
    std::string name;
    std::optional<std::string> vorher;
    Umgebung(std::string name, std::optional<std::string> wert);
    ~Umgebung();
    Umgebung(const Umgebung&) = delete;
    Umgebung& operator=(const Umgebung&) = delete;
};
