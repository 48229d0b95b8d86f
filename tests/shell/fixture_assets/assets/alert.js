console.log("alert");
