// The connections over TLS, compiled apart from the other kind.
#include "platform/web/server_connection.h"

namespace web::server_detail {

void startTlsConnection(Server::Impl& server, tcp::socket socket, std::string address) {
    using Ssl = beast::ssl_stream<beast::tcp_stream>;
    std::make_shared<HttpConnection<Ssl>>(server, Ssl(beast::tcp_stream(std::move(socket)), *server.tls),
                                          std::move(address))
        ->start();
}

}  // namespace web::server_detail
