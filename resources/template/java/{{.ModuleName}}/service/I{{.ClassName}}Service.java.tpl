package {{javaPackage .PackageName .ModuleName "service"}};

import com.baomidou.mybatisplus.core.metadata.IPage;
import com.baomidou.mybatisplus.extension.service.IService;

import {{javaPackage .PackageName .ModuleName "domain"}}.{{.ClassName}};

/**
 * Operations on table {{.TbName}}.
 *
 * @author {{with .FuncAuthor}}{{.}}{{else}}vintrel{{end}}
 */
public interface I{{.ClassName}}Service extends IService\u003c{{.ClassName}}> {

    /**
     * One page of the rows that match the non-empty fields of query, newest
     * key first when the table has a key.
     */
    IPage\u003c{{.ClassName}}> page{{.ClassName}}(long pageIndex, long pageSize, {{.ClassName}} query);
}
