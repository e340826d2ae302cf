// The product libraries' precompiled standard header is built with this empty file
// (PrecompiledHeaders.cmake).
