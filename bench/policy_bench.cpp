// XML parser and policy reader: a large policy.info (six channels of 500
// messages each, alarm settings) parsed in place and loaded into the model.
#include "engine/policy/policy_info.h"
#include "engine/xml/xml_parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Builds a policy of 50 alarm messages with two expressions each and six channels of 500
// collection messages (IDs 256 to 755 in each channel). The text includes entity references,
// indented lines and CRLF line ends.
std::string bigPolicy()
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vehicle>\n<Version>2</Version><Vin>KMH&amp;1</Vin>\n"
        "<AlarmInfo>";
    for (int i = 0; i < 50; ++i)
        xml += "<AlarmMessage><AlarmIdx>" + std::to_string(8 + i) +
               "</AlarmIdx><Expr><Event>5</Event><Data>2</Data>"
               "</Expr><Expr><Event>1</Event><Data>RPM &gt; 3000</Data></Expr></AlarmMessage>\n";
    xml += "</AlarmInfo><CollectionMessageInfo>\n";
    for (int channel = 0; channel < 6; ++channel) {
        xml += "<CollectionMessageChannel><CanChannelNo>" + std::to_string(channel) +
               "</CanChannelNo><CollectionType>1</CollectionType><CollectionSpeed>100</CollectionSpeed>\n";
        for (int id = 0; id < 500; ++id)
            xml += "    <CollectionMessage><MessageId>" + std::to_string(256 + id) + "</MessageId><MessageName>MSG_" +
                   std::to_string(id) + "</MessageName></CollectionMessage>\r\n";
        xml += "</CollectionMessageChannel>\n";
    }
    xml += "</CollectionMessageInfo>\n</Vehicle>\n";
    return xml;
}

void BM_XmlParseInPlace(benchmark::State& state)
{
    const std::string document = bigPolicy();
    std::string buffer;
    for (auto _ : state) {
        // The parser gets a writable buffer and parses it in place, so each round starts from a
        // fresh copy of the document. The copy is timed along with the parse.
        buffer = document;
        XML_NODE_s* root = xml_parseString(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(root);
        // Each round frees its own tree, so memory does not grow across iterations.
        xml_free(root);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
}
BENCHMARK(BM_XmlParseInPlace);

void BM_PolicyLoad(benchmark::State& state)
{
    char path[] = "/tmp/zav_policy_benchXXXXXX";
    // mkstemp replaces the XXXXXX with a unique suffix and opens the file; the loads below read it
    // back by that path.
    const int fd = mkstemp(path);
    const std::string document = bigPolicy();
    if (fd < 0 || write(fd, document.data(), document.size()) != ssize_t(document.size())) {
        state.SkipWithError("cannot write the policy file");
        return;
    }
    close(fd);
    PolicyInfo policy;
    for (auto _ : state)
        benchmark::DoNotOptimize(policy.load(path, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(document.size()));
    // Deletes the temporary file once timing is done.
    std::remove(path);
}
BENCHMARK(BM_PolicyLoad);

}  // namespace

BENCHMARK_MAIN();
