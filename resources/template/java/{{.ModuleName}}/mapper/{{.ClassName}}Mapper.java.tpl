package {{javaPackage .PackageName .ModuleName "mapper"}};

import com.baomidou.mybatisplus.core.mapper.BaseMapper;
import org.apache.ibatis.annotations.Mapper;

import {{javaPackage .PackageName .ModuleName "domain"}}.{{.ClassName}};

/**
 * Data access of table {{.TbName}}; the inherited BaseMapper methods cover
 * the single-table operations.
 *
 * @author {{with .FuncAuthor}}{{.}}{{else}}vintrel{{end}}
 */
@Mapper
public interface {{.ClassName}}Mapper extends BaseMapper\u003c{{.ClassName}}> {
}
